#include "ui/bridge/commandbridge.h"

#include <QCoreApplication>
#include <QObject>
#include <QPointer>
#include <coroutine>
#include <memory>

namespace tideloom::ui {

namespace {

CommandTransport *g_transport = nullptr;
QPointer<QObject> g_uiContext;

struct Outcome {
    bool ok = false;
    Json value;
    std::string error;
};

// Suspends the calling coroutine until the host answers, then resumes it on the UI thread,
// always through the event loop (never inside the transport's call).
class CommandAwaiter {
public:
    CommandAwaiter(std::string name, Json args)
        : name_(std::move(name)), args_(std::move(args)), outcome_(std::make_shared<Outcome>())
    {
    }

    bool await_ready() const noexcept { return false; }

    void await_suspend(std::coroutine_handle<> handle)
    {
        QObject *context = g_uiContext;
        if (!g_transport || !context) {
            outcome_->error = "the host command bridge is not available";
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [handle] { handle.resume(); }, Qt::QueuedConnection);
            return;
        }
        g_transport->invoke(name_, args_,
                            [outcome = outcome_, handle, context](bool ok, Json value,
                                                                  std::string error) {
                                outcome->ok = ok;
                                outcome->value = std::move(value);
                                outcome->error = std::move(error);
                                QMetaObject::invokeMethod(
                                    context, [handle] { handle.resume(); }, Qt::QueuedConnection);
                            });
    }

    Json await_resume()
    {
        if (!outcome_->ok)
            throw CommandError(outcome_->error);
        return std::move(outcome_->value);
    }

private:
    std::string name_;
    Json args_;
    std::shared_ptr<Outcome> outcome_;
};

} // namespace

void setCommandTransport(CommandTransport *transport)
{
    g_transport = transport;
    if (!g_uiContext)
        g_uiContext = new QObject(QCoreApplication::instance());
}

CommandTransport *commandTransport() { return g_transport; }

QCoro::Task<Json> invokeCommand(std::string name, Json args)
{
    co_return co_await CommandAwaiter(std::move(name), std::move(args));
}

} // namespace tideloom::ui
