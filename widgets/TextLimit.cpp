#include "TextLimit.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextDocument>
#include <memory>

namespace {

const char *const LimitProperty = "vexlotMaxLength";

} // namespace

void limitLength(QLineEdit *edit, int maxChars)
{
    if (maxChars > 0 && maxChars < edit->maxLength())
        edit->setMaxLength(maxChars);
}

void limitLength(QPlainTextEdit *edit, int maxChars)
{
    const bool connected = edit->property(LimitProperty).isValid();
    edit->setProperty(LimitProperty, maxChars);
    if (connected)
        return;
    // Where the latest insertion ended, and how long it was: the excess is cut
    // from its end, so the text before and after it stays.
    auto inserted = std::make_shared<std::pair<int, int>>(0, 0);
    QObject::connect(edit->document(), &QTextDocument::contentsChange, edit, [inserted](int position, int, int added) {
        *inserted = {position + added, added};
    });
    QObject::connect(edit, &QPlainTextEdit::textChanged, edit, [edit, inserted] {
        const int limit = edit->property(LimitProperty).toInt();
        QTextDocument *doc = edit->document();
        const int length = doc->characterCount() - 1; // without the closing paragraph mark
        if (limit <= 0 || length <= limit)
            return;
        const int end = qMin(inserted->first, length);
        const int cut = qMin(length - limit, qMin(inserted->second, end));
        if (cut <= 0)
            return;
        QTextCursor c(doc);
        c.setPosition(end - cut);
        c.setPosition(end, QTextCursor::KeepAnchor);
        c.removeSelectedText();
    });
}
