#pragma once

#include <QDateTime>
#include <QTimeZone>

namespace tideloom::ui {

// Where time decides behaviour (digest slots, quiet hours, greeting, relative times, token
// expiry) the code asks a Clock, so tests can stand at any instant in any zone.
class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime nowUtc() const { return QDateTime::currentDateTimeUtc(); }
    virtual QTimeZone zone() const { return QTimeZone::systemTimeZone(); }
    QDateTime nowLocal() const { return nowUtc().toTimeZone(zone()); }
};

// A clock that stands still until moved.
class FixedClock : public Clock {
public:
    FixedClock(QDateTime utc, QTimeZone zone) : now_(utc.toUTC()), zone_(std::move(zone)) {}
    QDateTime nowUtc() const override { return now_; }
    QTimeZone zone() const override { return zone_; }
    void set(const QDateTime &utc) { now_ = utc.toUTC(); }
    void advanceSecs(qint64 secs) { now_ = now_.addSecs(secs); }
    void setZone(QTimeZone zone) { zone_ = std::move(zone); }

private:
    QDateTime now_;
    QTimeZone zone_;
};

// The process-wide clock: the system's unless a test installs another.
const Clock &clock();
void setClock(const Clock *clock); // nullptr restores the system clock

} // namespace tideloom::ui
