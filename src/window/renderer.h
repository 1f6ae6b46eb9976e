#pragma once

#include <QString>
#include <QStringList>
#include <functional>

namespace tideloom::host {

// What decides how the window is drawn: the environment's variables and the graphics devices
// the system offers.
struct RendererFacts {
    std::function<QString(const char *)> env;
    // Linux: the DRM render nodes this process may open (/dev/dri/renderD*).
    QStringList renderNodes;
    bool onLinux = false;
};

// True when the window should be drawn by Qt Quick's own software renderer instead of through
// OpenGL: on Linux when no graphics hardware can be reached (no render node this process may
// open) or software GL is asked for (LIBGL_ALWAYS_SOFTWARE). OpenGL would then run on the CPU
// through a rasteriser that compiles every shader on first use, far slower to start and
// heavier in memory than painting the 2D views directly. A renderer chosen by the user
// (QT_QUICK_BACKEND, QSG_RHI_BACKEND) is always kept.
bool preferSoftwareRenderer(const RendererFacts &facts);

// The facts of this process and system.
RendererFacts currentRendererFacts();

// Applies the choice; call it before the first window is made.
void chooseRenderer();

} // namespace tideloom::host
