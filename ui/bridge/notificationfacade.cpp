#include "ui/bridge/notificationfacade.h"

#include "ui/bridge/commandbridge.h"
#include "ui/bridge/ownedtask.h"

#include <QPointer>
#include <optional>

namespace tideloom::ui {

namespace {

// A command whose failure nobody waits for: the failure becomes "no answer".
QCoro::Task<std::optional<Json>> invokeQuietly(std::string name, Json args) {
    try {
        co_return co_await invokeCommand(std::move(name), std::move(args));
    } catch (const std::exception &) {
        co_return std::nullopt;
    }
}

QString permissionFromAnswer(const QString &answer) {
    if (answer == QLatin1String("granted") || answer == QLatin1String("denied"))
        return answer;
    return QStringLiteral("default");
}

} // namespace

NotificationFacade::NotificationFacade(QObject *parent) : QObject(parent) {
    runOwned(this, invokeQuietly("plugin:notification|is_permission_granted", Json::object()),
             [this](std::optional<Json> granted) {
                 if (!granted || !granted->is_boolean())
                     return; // undecided (null) or no answer: stays "default"
                 setPermission(granted->get<bool>() ? QStringLiteral("granted")
                                                    : QStringLiteral("denied"));
             });
}

QCoro::Task<QString> NotificationFacade::requestPermission() {
    QPointer<NotificationFacade> self(this);
    const Json answer =
        co_await invokeCommand("plugin:notification|request_permission", Json::object());
    const QString text =
        answer.is_string() ? QString::fromStdString(answer.get<std::string>()) : QString();
    if (self)
        self->setPermission(permissionFromAnswer(text));
    co_return text;
}

void NotificationFacade::notify(const QString &title, nlohmann::json options) {
    if (!options.is_object())
        options = Json::object();
    options["title"] = title.toStdString();
    runOwned(this, invokeQuietly("plugin:notification|notify", {{"options", std::move(options)}}));
}

void NotificationFacade::close(const QString &tag) {
    runOwned(this, invokeQuietly("plugin:notification|close", {{"tag", tag.toStdString()}}));
}

void NotificationFacade::setPermission(const QString &permission) {
    if (permission == permission_)
        return;
    permission_ = permission;
    Q_EMIT permissionChanged();
}

} // namespace tideloom::ui
