#pragma once

// The real host (dispatcher, relay, listener, keychain, opener, SQL) in a scratch directory of
// its own, for a fixture to hold beside the fakes it talks to.

#include "src/host/host.h"

#include <QDir>
#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace tideloom::test {

// A fixture member: declare it after the fakes, so that they outlive the host that talks to
// them. The host is built by start(), not on construction, so that a fixture can first start
// what the host looks for (a notification daemon, say).
class ScratchHost {
  public:
    // Builds the host in a new directory under the test program's scratch home (the system's
    // temporary folder outside tests/scripts/isolated.sh). Called again, it builds a new host
    // in the same directory, the old one gone first.
    void start(host::HostOptions options = {}) {
        if (!dir_) {
            QString home = qEnvironmentVariable("TIDELOOM_TEST_SCRATCH");
            if (home.isEmpty())
                home = QDir::tempPath();
            dir_ = std::make_unique<QTemporaryDir>(home + QStringLiteral("/host-XXXXXX"));
            ASSERT_TRUE(dir_->isValid()) << dir_->errorString().toStdString();
        }
        host_.reset();
        host_ = std::make_unique<host::Host>(dir_->path(), std::move(options));
    }

    host::Host *operator->() const { return host_.get(); }
    host::Host &operator*() const { return *host_; }
    host::Host *get() const { return host_.get(); }
    // The host's configuration directory (empty before start()).
    QString dir() const { return dir_ ? dir_->path() : QString(); }

  private:
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<host::Host> host_;
};

} // namespace tideloom::test
