#include "src/window/renderer.h"

#include <QHash>
#include <gtest/gtest.h>

using tideloom::host::preferSoftwareRenderer;
using tideloom::host::RendererFacts;

TEST(Renderer, SoftwareOnlyWhereOpenGLWouldRunOnTheProcessor) {
    struct Case {
        const char *what;
        bool onLinux;
        QHash<QString, QString> env;
        QStringList nodes;
        bool software;
    };
    const QStringList gpu{QStringLiteral("/dev/dri/renderD128")};
    const Case cases[] = {
        {"Linux with a render node", true, {}, gpu, false},
        {"Linux without one", true, {}, {}, true},
        {"software GL asked for", true, {{"LIBGL_ALWAYS_SOFTWARE", "1"}}, gpu, true},
        {"software GL switched off", true, {{"LIBGL_ALWAYS_SOFTWARE", "0"}}, gpu, false},
        {"software GL set to false", true, {{"LIBGL_ALWAYS_SOFTWARE", "false"}}, gpu, false},
        {"the user's Qt Quick backend", true, {{"QT_QUICK_BACKEND", "rhi"}}, {}, false},
        {"the user's graphics API", true, {{"QSG_RHI_BACKEND", "opengl"}}, {}, false},
        {"the user's backend beats software GL", true,
         {{"QT_QUICK_BACKEND", "rhi"}, {"LIBGL_ALWAYS_SOFTWARE", "1"}}, {}, false},
        {"elsewhere the platform's own API", false, {}, {}, false},
    };
    for (const Case &c : cases) {
        RendererFacts facts;
        facts.onLinux = c.onLinux;
        facts.renderNodes = c.nodes;
        facts.env = [&c](const char *name) { return c.env.value(QString::fromLatin1(name)); };
        EXPECT_EQ(preferSoftwareRenderer(facts), c.software) << c.what;
    }
}
