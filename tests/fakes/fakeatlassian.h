#pragma once

#include "tests/fakes/fakeserver.h"

#include <set>

namespace tideloom::fakes {

// The token-exchange relay's "/jira/token" and Atlassian's accessible-resources endpoint.
// Both live on one server; point the relay and API base addresses at it.
class FakeAtlassian : public FakeServer {
  public:
    static constexpr const char *kRelayToken = "/jira/token";
    static constexpr const char *kResources = "/oauth/token/accessible-resources";

    FakeAtlassian();
    ~FakeAtlassian() override { stop(); }

    // Replaces the relay's answer (none: a fresh token set).
    void setTokenAnswer(std::optional<Json> answer);
    // The list the accessible-resources endpoint answers.
    void setSites(Json sites);

    static Json site(const std::string &id, const std::optional<std::string> &name,
                     const std::optional<std::string> &url);

  private:
    std::optional<Json> tokenAnswer_;
    Json sites_;
    std::set<std::string> tokens_;
    int issued_ = 0;
};

} // namespace tideloom::fakes
