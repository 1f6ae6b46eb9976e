#include "ui/views/onboardingform.h"

namespace tideloom::ui {

OnboardingForm::OnboardingForm(Submit submit, QObject *parent)
    : QObject(parent), submit_(std::move(submit)) {}

void OnboardingForm::setText(const QString &text) {
    if (text == text_)
        return;
    text_ = text;
    emit textChanged();
    emit stateChanged();
}

void OnboardingForm::setBusy(bool busy) {
    if (busy == busy_)
        return;
    busy_ = busy;
    emit busyChanged();
    emit stateChanged();
}

QString OnboardingForm::continueLabel() const {
    return busy_ ? QStringLiteral("Saving…") : QStringLiteral("Continue");
}

void OnboardingForm::setError(const QString &error) {
    if (error == error_)
        return;
    error_ = error;
    emit errorChanged();
}

void OnboardingForm::submit() {
    if (!canSubmit() || !submit_)
        return;
    submit_(trimmed());
}

void OnboardingForm::reset() {
    setText({});
}

} // namespace tideloom::ui
