// SPDX-License-Identifier: MIT
#include "platform/widgets/single_line_field.h"

#include "window_logic/single_line.h"

#include <QLineEdit>
#include <QValidator>

#include <limits>

namespace platform {
namespace {

// Qt asks a field's validator after every change, with the whole text and the caret at the end
// of what was just inserted; a text it rewrites is what the field then holds.
class FirstLineOfInsertions final : public QValidator {
public:
    using QValidator::QValidator;

    State validate(QString &input, int &caret) const override {
        const std::u16string_view text(reinterpret_cast<const char16_t *>(input.utf16()),
                                       static_cast<std::size_t>(input.size()));
        if (const auto kept =
                window_logic::KeepFirstLineOfInsertion(text, static_cast<std::size_t>(caret))) {
            input =
                QString::fromUtf16(kept->text.data(), static_cast<qsizetype>(kept->text.size()));
            caret = static_cast<int>(kept->caret);
        }
        return Acceptable;
    }
};

} // namespace

void KeepOneLineOfAnyLength(QLineEdit &field) {
    // Qt's default is 32767 characters; a longer paste would be cut without a word.
    field.setMaxLength(std::numeric_limits<int>::max());
    field.setValidator(new FirstLineOfInsertions(&field));
}

} // namespace platform
