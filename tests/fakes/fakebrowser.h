#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tideloom::fakes {

// Stands in for the user's browser during a sign-in: handed the sign-in address, it reads the
// `redirect_uri` and `state` of its query and requests that redirect on 127.0.0.1 as the
// service would after a sign-in. Install launcher() as the opener's launcher.
class FakeBrowser {
  public:
    enum class Redirect {
        WithCode,    // ?code=<code>&state=<state>
        WrongState,  // ?code=<code>&state=<state with its last character changed>
        WithoutCode, // ?error=access_denied&state=<state>, as after a refused consent
        None,        // opens the page and never comes back
    };

    struct Visit {
        std::string authorizeUrl;
        std::string redirectTarget; // the path and query requested on the loopback port
        int status = 0;             // of the loopback answer; 0 when nothing answered
        std::string page;
    };

    FakeBrowser() = default;
    ~FakeBrowser(); // waits for the redirects still under way
    FakeBrowser(const FakeBrowser &) = delete;
    FakeBrowser &operator=(const FakeBrowser &) = delete;

    void setRedirect(Redirect redirect);
    void setCode(std::string code);
    std::function<void(const std::string &)> launcher();

    // The visits finished so far.
    std::vector<Visit> visits() const;
    // Every sign-in address handed over so far (also those still under way).
    std::vector<std::string> openedUrls() const;

    // Sends one plain request to a loopback port, as a stray browser tab would, and answers
    // the status (0 when nothing answered). Ends a listener's wait that no sign-in will end.
    static int poke(int port, const std::string &target = "/callback");

  private:
    void open(const std::string &url);

    mutable std::mutex mutex_;
    Redirect redirect_ = Redirect::WithCode;
    std::string code_ = "fake-authorization-code";
    std::vector<std::string> opened_;
    std::vector<Visit> visits_;
    std::vector<std::thread> threads_;
};

} // namespace tideloom::fakes
