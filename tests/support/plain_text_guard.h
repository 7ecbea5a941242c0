#pragma once
// What a widget tree shows of outside text, checked the way it is drawn: a label or tooltip that
// Qt would lay out as markup, a button, menu entry or tab that would take an "&" for a shortcut
// marker. The hostile tables feed every page texts with markup and "&" and ask this for faults.

#include <QAbstractButton>
#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QStringList>
#include <QTabBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QWidget>

namespace PlainTextGuard {

// A tooltip as the user reads it. Qt's tooltip takes its text for markup when it looks like it,
// as an automatic-format label does: its words (each break a line break), the part of them drawn
// in bold, and every resource its markup asks for (rich text loads what it names).
struct ReadToolTip {
    QString text;
    QString bold;
    QStringList resources;
};

class ResourceProbe : public QTextDocument {
public:
    QStringList asked;

protected:
    QVariant loadResource(int, const QUrl& name) override
    {
        asked << name.toString();
        return {};
    }
};

inline ReadToolTip readToolTip(const QString& tip)
{
    ResourceProbe doc;
    if (Qt::mightBeRichText(tip))
        doc.setHtml(tip);
    else
        doc.setPlainText(tip);
    doc.setTextWidth(300);
    doc.size();  // lays out, which is when pictures are asked for
    ReadToolTip read;
    read.text = doc.toPlainText().replace(QChar::LineSeparator, u'\n');
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().fontWeight() >= QFont::Bold)
                read.bold += it.fragment().text();
    read.bold.replace(QChar::LineSeparator, u'\n');
    read.resources = doc.asked;
    return read;
}

// An "&" that Qt reads as the mark of the next letter's shortcut ("&&" shows one "&").
inline bool losesAmpersand(const QString& text)
{
    return QString(text).remove(QStringLiteral("&&")).contains(QLatin1Char('&'));
}

// A menu entry's, button's or tab's text as Qt draws it: a lone "&" marks the next letter and is
// not drawn, "&&" draws one "&".
inline QString shown(const QString& text)
{
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == u'&') {
            if (i + 1 < text.size() && text.at(i + 1) == u'&')
                out += text.at(++i);
            continue;
        }
        out += text.at(i);
    }
    return out;
}

// Markup that would be laid out as such: a tag of the probes, not escaped.
inline bool carriesMarkup(const QString& text)
{
    return text.contains(QLatin1String("<img"), Qt::CaseInsensitive) ||
           text.contains(QLatin1String("<b>"), Qt::CaseInsensitive) ||
           text.contains(QLatin1String("<a "), Qt::CaseInsensitive);
}

inline QString nameOf(const QObject* object)
{
    return QStringLiteral("%1 \"%2\"")
        .arg(QString::fromLatin1(object->metaObject()->className()), object->objectName());
}

inline void checkActions(const QWidget* widget, QStringList& faults)
{
    for (const QAction* action : widget->actions()) {
        if (losesAmpersand(action->text()))
            faults << nameOf(widget) + QStringLiteral(": entry \"%1\" takes '&' as a shortcut").arg(action->text());
        if (action->menu())
            checkActions(action->menu(), faults);
    }
}

// The faults of `root` and every widget under it, one line each; empty when all is plain.
inline QStringList faults(const QWidget* root)
{
    QStringList found;
    QList<const QWidget*> widgets{root};
    for (const QWidget* child : root->findChildren<QWidget*>())
        widgets << child;
    for (const QWidget* w : widgets) {
        if (const auto* label = qobject_cast<const QLabel*>(w)) {
            const bool rich = label->textFormat() == Qt::RichText || label->textFormat() == Qt::MarkdownText ||
                              (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
            if (rich && carriesMarkup(label->text()))
                found << nameOf(w) + QStringLiteral(": label shows markup");
        }
        if (Qt::mightBeRichText(w->toolTip()) && carriesMarkup(w->toolTip()))
            found << nameOf(w) + QStringLiteral(": tooltip shows markup");
        // A kit button that draws its text itself shows it as it is and takes no shortcut from it.
        if (const auto* button = qobject_cast<const QAbstractButton*>(w);
            button && losesAmpersand(button->text()) && !button->property("plainMnemonics").toBool())
            found << nameOf(w) + QStringLiteral(": button \"%1\" takes '&' as a shortcut").arg(button->text());
        if (const auto* tabs = qobject_cast<const QTabBar*>(w)) {
            for (int i = 0; i < tabs->count(); ++i) {
                if (losesAmpersand(tabs->tabText(i)))
                    found << nameOf(w) + QStringLiteral(": tab \"%1\" takes '&' as a shortcut").arg(tabs->tabText(i));
                if (Qt::mightBeRichText(tabs->tabToolTip(i)) && carriesMarkup(tabs->tabToolTip(i)))
                    found << nameOf(w) + QStringLiteral(": tab tooltip shows markup");
            }
        }
        checkActions(w, found);
    }
    return found;
}

}  // namespace PlainTextGuard
