#include "ui/connectors/syncfailure.h"

#include "ui/connectors/ratelimit.h"

#include <QRegularExpression>

namespace tideloom::ui {

SignInRefusedError::SignInRefusedError(const QString &text)
    : std::runtime_error(text.toStdString()) {}

ServiceError::ServiceError(const QString &text) : std::runtime_error(text.toStdString()) {}

QString syncProblemText(SyncProblem problem) {
    switch (problem) {
    case SyncProblem::None:
        return QString();
    case SyncProblem::SignInNeeded:
        return QStringLiteral("sign_in");
    case SyncProblem::ServiceTrouble:
        return QStringLiteral("service");
    case SyncProblem::Offline:
        return QStringLiteral("offline");
    case SyncProblem::Paused:
        return QStringLiteral("paused");
    }
    return QString();
}

SyncProblem syncProblemFromText(const QString &text) {
    for (SyncProblem problem : {SyncProblem::SignInNeeded, SyncProblem::ServiceTrouble,
                                SyncProblem::Offline, SyncProblem::Paused}) {
        if (text == syncProblemText(problem))
            return problem;
    }
    return SyncProblem::None;
}

QString withoutSecrets(const QString &text) {
    static const QRegularExpression secrets(QStringLiteral(
        // "Bearer <token>", Slack tokens (xoxp-, xoxb-, xoxe.xoxp-, …) and JWTs (eyJ….….…).
        "(Bearer\\s+\\S+)|(\\bxox[a-z]?[.-][A-Za-z0-9.-]+)|(\\beyJ[A-Za-z0-9_-]+\\.[A-Za-z0-9_-]+"
        "(\\.[A-Za-z0-9_-]*)?)"));
    QString cleaned = text;
    cleaned.replace(secrets, QStringLiteral("[hidden]"));
    return cleaned;
}

namespace {

// The relay's texts for a request that reached no answer at all: refused, unresolvable host,
// timeout or a connection cut before the answer's head.
bool reachedNothing(const QString &text) {
    return text.startsWith(QLatin1String("error sending request for url"));
}

} // namespace

ClassifiedFailure classifySyncFailure(std::exception_ptr failure, const QDateTime &now) {
    ClassifiedFailure classified;
    try {
        std::rethrow_exception(failure);
    } catch (const RateLimitedError &limited) {
        classified.problem = SyncProblem::Paused;
        classified.text = QString::fromUtf8(limited.what());
        classified.pausedUntil = now.addSecs(limited.retryAfter().count());
    } catch (const SignInRefusedError &refused) {
        classified.problem = SyncProblem::SignInNeeded;
        classified.text = QString::fromUtf8(refused.what());
    } catch (const ServiceError &error) {
        classified.problem = SyncProblem::ServiceTrouble;
        classified.text = QString::fromUtf8(error.what());
    } catch (const std::exception &error) {
        classified.text = QString::fromUtf8(error.what());
        classified.problem =
            reachedNothing(classified.text) ? SyncProblem::Offline : SyncProblem::ServiceTrouble;
    } catch (...) {
        classified.text = QStringLiteral("unknown error");
    }
    classified.text = withoutSecrets(classified.text);
    return classified;
}

} // namespace tideloom::ui
