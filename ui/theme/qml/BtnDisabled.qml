import Tideloom.Theme

// The look of an inert button: dimmed to 0.4, not-allowed cursor. See DisabledLook.
DisabledLook {
    dim: Theme.btnDisabledOpacity
}
