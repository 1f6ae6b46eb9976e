import Tideloom.Theme

// The look of an inert chip: dimmed to 0.45, not-allowed cursor. See DisabledLook.
DisabledLook {
    dim: Theme.chipDisabledOpacity
}
