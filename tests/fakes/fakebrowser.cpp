#include "tests/fakes/fakebrowser.h"

#include <QUrl>
#include <QUrlQuery>
#include <chrono>
#include <httplib.h>

namespace tideloom::fakes {

namespace {

// Query values as a browser reads a form-encoded query: "+" is a space.
QString queryValue(const QUrl &url, const QString &key) {
    QString query = url.query(QUrl::FullyEncoded);
    query.replace(QLatin1Char('+'), QStringLiteral("%20"));
    return QUrlQuery(query).queryItemValue(key, QUrl::FullyDecoded);
}

std::string encoded(const QString &text) {
    return QString::fromLatin1(QUrl::toPercentEncoding(text)).toStdString();
}

// A loopback request. The listener may still be binding when the redirect is due (the
// service answers faster than any person signs in), so a refused connection is tried again
// for a while, as a browser's retry would.
httplib::Result fetchLoopback(int port, const std::string &target) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
        httplib::Client client("127.0.0.1", port);
        client.set_keep_alive(false);
        auto result = client.Get(target.c_str());
        if (result || std::chrono::steady_clock::now() > deadline)
            return result;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

} // namespace

FakeBrowser::~FakeBrowser() {
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(mutex_);
        threads.swap(threads_);
    }
    for (auto &thread : threads)
        thread.join();
}

void FakeBrowser::setRedirect(Redirect redirect) {
    std::lock_guard lock(mutex_);
    redirect_ = redirect;
}

void FakeBrowser::setCode(std::string code) {
    std::lock_guard lock(mutex_);
    code_ = std::move(code);
}

std::function<void(const std::string &)> FakeBrowser::launcher() {
    return [this](const std::string &url) { open(url); };
}

std::vector<FakeBrowser::Visit> FakeBrowser::visits() const {
    std::lock_guard lock(mutex_);
    return visits_;
}

std::vector<std::string> FakeBrowser::openedUrls() const {
    std::lock_guard lock(mutex_);
    return opened_;
}

void FakeBrowser::open(const std::string &url) {
    std::lock_guard lock(mutex_);
    opened_.push_back(url);
    const Redirect redirect = redirect_;
    const std::string code = code_;
    if (redirect == Redirect::None)
        return;
    // A page that is not a sign-in (a message at its source) is only shown.
    if (queryValue(QUrl(QString::fromStdString(url)), QStringLiteral("redirect_uri")).isEmpty())
        return;
    // The launcher returns at once, as the system's does; the "browser" goes on by itself.
    threads_.emplace_back([this, url, redirect, code] {
        const QUrl authorize(QString::fromStdString(url));
        const QUrl back(queryValue(authorize, QStringLiteral("redirect_uri")));
        QString state = queryValue(authorize, QStringLiteral("state"));
        if (redirect == Redirect::WrongState && !state.isEmpty())
            state[state.size() - 1] =
                state.back() == QLatin1Char('A') ? QLatin1Char('B') : QLatin1Char('A');
        std::string target = back.path().toStdString() + "?";
        if (redirect == Redirect::WithoutCode)
            target += "error=access_denied&state=" + encoded(state);
        else
            target += "code=" + encoded(QString::fromStdString(code)) + "&state=" + encoded(state);

        // Whatever host the address names, the loopback listener is reached on 127.0.0.1.
        Visit visit{url, target, 0, {}};
        if (auto result = fetchLoopback(back.port(), target)) {
            visit.status = result->status;
            visit.page = result->body;
        }
        std::lock_guard lock(mutex_);
        visits_.push_back(std::move(visit));
    });
}

int FakeBrowser::poke(int port, const std::string &target) {
    auto result = fetchLoopback(port, target);
    return result ? result->status : 0;
}

} // namespace tideloom::fakes
