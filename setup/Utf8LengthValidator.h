// Limits a line edit to what a fixed-width text field of the card keeps: a number of bytes
// of UTF-8, not of characters, so a text with accents or Hangul cannot run into the next
// field.
#pragma once

#include <QValidator>

namespace korvex::setup {

class Utf8LengthValidator : public QValidator {
public:
    Utf8LengthValidator(int maxBytes, QObject* parent) : QValidator(parent), maxBytes_(maxBytes) {}
    State validate(QString& input, int&) const override {
        return input.toUtf8().size() <= maxBytes_ ? Acceptable : Invalid;
    }

private:
    int maxBytes_;
};

} // namespace korvex::setup
