#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <nlohmann/json.hpp>

namespace tideloom::ui {

// The UI layer's notification object. It only forwards to the host's notification commands.
// The permission reads "default" until the host's answer to "is_permission_granted", asked
// when the facade is made, settles it; code cannot set it (the property has no setter).
class NotificationFacade : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString permission READ permission NOTIFY permissionChanged)

  public:
    // Make it once the command transport is installed: it asks the host at once.
    explicit NotificationFacade(QObject *parent = nullptr);

    // "default", "granted" or "denied".
    QString permission() const { return permission_; }

    // Asks the host; the permission becomes the answer ("prompt" and "prompt-with-rationale"
    // leave it "default"). Resolves to the answer itself; a host failure is thrown.
    QCoro::Task<QString> requestPermission();

    // Shows a notification: `options` (an object, or empty) with its title replaced by
    // `title`. Returns at once; the host's answer and any failure are not reported.
    void notify(const QString &title, nlohmann::json options = nlohmann::json::object());
    // Withdraws the notification shown with that `tag` option. Fire and forget.
    void close(const QString &tag);

  Q_SIGNALS:
    void permissionChanged();

  private:
    void setPermission(const QString &permission);

    QString permission_ = QStringLiteral("default");
};

} // namespace tideloom::ui
