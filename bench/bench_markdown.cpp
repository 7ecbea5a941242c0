// Markdown layout of long text, offscreen:
//   build/bench/bench_markdown [--kb N] [--qt]
// - one paragraph of N KB (300 by default; words with bold, italic, inline code and links in
//   it) shown as an answer (MarkdownView: parse, build, lay out at 720 wide, paint the first
//   screen), and as a section of a report card (built and laid out at 640 wide);
// - the same answer text as 40 paragraphs, as a list of 2,000 items, and as a 400-row table;
// - with --qt, for comparison, what the view did before: QTextDocument::setMarkdown into a
//   document that already has a width (Qt 6.4 inserts piece by piece and lays out as it goes).
// Each figure is the median of 5 runs, wall time.

#include "models/chat_message.h"
#include "widgets/cards/card_kinds.h"
#include "widgets/chat/markdown_view.h"
#include "widgets/theme/theme.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QTextDocument>
#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

QString paragraph(int bytes)
{
    static const char* words[] = {
        "plan",  "budget", "**weekly**", "savings", "`rate`", "goal", "*note*", "time", "[link](https://example.com/a)",
        "money", "health"};
    QString out;
    out.reserve(bytes + 64);
    for (int i = 0; out.size() < bytes; ++i) {
        out += QLatin1String(words[(i * 7 + i / 11) % 11]);
        out += i % 13 == 12 ? QStringLiteral(". ") : QStringLiteral(" ");
    }
    return out;
}

QString reshaped(const QString& text, const QString& shape)
{
    const QStringList words = text.split(u' ', Qt::SkipEmptyParts);
    QString out;
    if (shape == u"paragraphs") {
        const qsizetype per = words.size() / 40 + 1;
        for (qsizetype i = 0; i < words.size(); i += per)
            out += words.mid(i, per).join(u' ') + QStringLiteral("\n\n");
    } else if (shape == u"list") {
        const qsizetype per = words.size() / 2000 + 1;
        for (qsizetype i = 0; i < words.size(); i += per)
            out += QStringLiteral("- ") + words.mid(i, per).join(u' ') + u'\n';
    } else if (shape == u"table") {
        out = QStringLiteral("| a | b | c | d |\n|---|---|---|---|\n");
        const qsizetype per = words.size() / 1600 + 1;
        for (qsizetype i = 0, cell = 0; i < words.size(); i += per, ++cell)
            out += QStringLiteral("| ") + words.mid(i, per).join(u' ') +
                   (cell % 4 == 3 ? QStringLiteral(" |\n") : QStringLiteral(" "));
    }
    return out;
}

double medianOf(int runs, const std::function<void()>& work)
{
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        work();
        ms.push_back(t.nsecsElapsed() / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}

void answer(const QString& label, const QString& text)
{
    int height = 0;
    const double ms = medianOf(5, [&] {
        MarkdownView view;
        view.resize(720, 800);
        view.setMarkdown(text);
        height = view.heightForWidth(720);
        view.resize(720, height);
        QImage screen(720, 800, QImage::Format_ARGB32_Premultiplied);
        view.render(&screen);
    });
    std::printf("answer, %-28s %7.1f ms   (%lld KB, %d px high)\n", qPrintable(label), ms,
                static_cast<long long>(text.toUtf8().size() / 1024), height);
}

void report(const QString& label, const QString& text)
{
    boost::json::object payload{{"title", "Report"},
                                {"sections", boost::json::array{boost::json::object{{"heading", "Long section"},
                                                                                    {"body", text.toStdString()}}}}};
    int height = 0;
    const double ms = medianOf(5, [&] {
        QWidget holder;
        QWidget* card = makeShowCard(CardData{QStringLiteral("report"), payload, std::nullopt, true}, {}, &holder);
        height = card->heightForWidth(640);
        card->resize(640, height);
        QImage screen(640, 800, QImage::Format_ARGB32_Premultiplied);
        card->render(&screen);
    });
    std::printf("report card, %-23s %7.1f ms   (%d px high)\n", qPrintable(label), ms, height);
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    ThemeManager theme;
    const QStringList args = app.arguments();
    int kb = 300;
    if (const auto i = args.indexOf(QStringLiteral("--kb")); i >= 0 && i + 1 < args.size())
        kb = args.at(i + 1).toInt();
    const QString text = paragraph(kb * 1024);
    answer(QStringLiteral("one paragraph"), text);
    report(QStringLiteral("one paragraph"), text);
    for (const QString& shape : {QStringLiteral("paragraphs"), QStringLiteral("list"), QStringLiteral("table")})
        answer(shape, reshaped(text, shape));
    if (args.contains(QStringLiteral("--qt"))) {
        const QString small = paragraph(100 * 1024);
        QElapsedTimer t;
        t.start();
        QTextDocument doc;
        doc.setTextWidth(720);
        doc.setMarkdown(small, QTextDocument::MarkdownFeatures(QTextDocument::MarkdownDialectGitHub |
                                                               QTextDocument::MarkdownNoHTML));
        doc.size();
        std::printf("for comparison, QTextDocument::setMarkdown of 100 KB into a laid-out document: %.0f ms\n",
                    t.nsecsElapsed() / 1e6);
    }
    return 0;
}
