#pragma once

#include <QObject>
#include <QString>
#include <functional>

namespace tideloom::ui {

// The name prompt's own state: exactly what the user typed. It counts as filled when the text
// without its surrounding white space is not empty; a submit hands on that trimmed text.
class OnboardingForm : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(bool filled READ filled NOTIFY textChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(bool canSubmit READ canSubmit NOTIFY stateChanged)
    Q_PROPERTY(QString continueLabel READ continueLabel NOTIFY busyChanged)
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)
    Q_PROPERTY(bool showError READ showError NOTIFY errorChanged)

  public:
    using Submit = std::function<void(const QString &name)>;
    explicit OnboardingForm(Submit submit, QObject *parent = nullptr);

    QString text() const { return text_; }
    void setText(const QString &text);
    QString trimmed() const { return text_.trimmed(); }
    bool filled() const { return !trimmed().isEmpty(); }
    bool busy() const { return busy_; }
    void setBusy(bool busy);
    bool canSubmit() const { return filled() && !busy_; }
    QString continueLabel() const;
    QString error() const { return error_; }
    void setError(const QString &error);
    bool showError() const { return !error_.isEmpty(); }

    // Enter in the field or a click on Continue. Does nothing unless filled and not busy.
    Q_INVOKABLE void submit();
    // Forgets what was typed (the prompt went away).
    void reset();

  signals:
    void textChanged();
    void busyChanged();
    void stateChanged();
    void errorChanged();

  private:
    Submit submit_;
    QString text_;
    bool busy_ = false;
    QString error_;
};

} // namespace tideloom::ui
