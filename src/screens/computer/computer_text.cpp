/*
 * Makes the computer page's texts from JSON records and reads back the arguments typed for a tool.
 * Most functions go through intOf, isTrue or WorkText, so a missing or oddly typed value gives a
 * default and not an error. For a tool run, toolArgs picks out the declared arguments,
 * argsSkeleton writes them as a JSON text to fill in, and parseArgs turns the edited text back
 * into a value. The functions keep no state.
 */
#include "screens/computer/computer_text.h"

#include "screens/work/work_text.h"

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

namespace ComputerText {

qint64 intOf(const boost::json::object& record, std::string_view key, qint64 fallback)
{
    const auto* v = record.if_contains(key);
    if (!v)
        return fallback;
    // Boost.JSON keeps a number as one of three kinds, and asking for the wrong one fails, so each
    // is tested. A real number loses its fraction: 12.9 gives 12. The string "12" is not a number
    // and gives the fallback.
    if (v->is_int64())
        return v->get_int64();
    if (v->is_uint64())
        return qint64(v->get_uint64());
    if (v->is_double())
        return qint64(v->get_double());
    return fallback;
}

bool isTrue(const boost::json::object& record, std::string_view key)
{
    const auto* v = record.if_contains(key);
    // A missing key, null, 1 and the string "true" all give false.
    return v && v->is_bool() && v->get_bool();
}

std::vector<boost::json::object> objects(const boost::json::value* list)
{
    std::vector<boost::json::object> out;
    // Null is accepted, so the result of if_contains can be passed straight in. The entries are
    // copied, so the result does not depend on the source value.
    if (!list || !list->is_array())
        return out;
    for (const auto& entry : list->get_array())
        if (entry.is_object())
            out.push_back(entry.get_object());
    return out;
}

QString summary(const boost::json::object& computer)
{
    const auto* enabled = computer.if_contains("enabled");
    // An explicit false is needed to report it as off; a record without "enabled" is described as
    // running.
    if (enabled && enabled->is_bool() && !enabled->get_bool())
        return QStringLiteral("The computer is turned off on this server.");
    const qint64 files = intOf(computer, "files");
    return QStringLiteral("Bounded commands in the agent's own workspace \u00b7 ") + QString::number(files) +
           (files == 1 ? QStringLiteral(" file") : QStringLiteral(" files")) + QStringLiteral(" \u00b7 ") +
           (isTrue(computer, "isolated") ? QStringLiteral("runs as a separate user")
                                         : QStringLiteral("runs as the app user")) +
           QStringLiteral(" \u00b7 no interactive programs");
}

QString statusLine(const boost::json::object& receipt)
{
    const qint64 code = intOf(receipt, "exit_code");
    // The exit code is tested before the time-out flag, so code 0 reads "exit 0" whatever the flag
    // says. Code 124 with "timed_out" true and 5000 ms gives "timed out · 5000 ms".
    QString line = code == 0                      ? QStringLiteral("exit 0")
                   : isTrue(receipt, "timed_out") ? QStringLiteral("timed out")
                                                  : QStringLiteral("exit ") + QString::number(code);
    line += QStringLiteral(" \u00b7 ") + QString::number(intOf(receipt, "duration_ms")) + QStringLiteral(" ms");
    const QString started = WorkText::timeOf(receipt, "started_at");
    if (!started.isEmpty())
        line += QStringLiteral(" \u00b7 ") + started;
    return line;
}

bool failed(const boost::json::object& receipt)
{
    // Uses the same key and default as statusLine, so the two agree: a receipt without an exit
    // code counts as 0, not failed.
    return intOf(receipt, "exit_code") != 0;
}

QString shownOutput(const boost::json::object& receipt, std::string_view key)
{
    const auto* v = receipt.if_contains(key);
    if (!v || !v->is_string())
        return {};
    QString text = QString::fromUtf8(v->get_string().data(), qsizetype(v->get_string().size()));
    qsizetype end = text.size();
    // Trims the end alone, as leading spaces may be the first line's indentation: "  a" followed
    // by two newlines becomes "  a".
    while (end > 0 && text.at(end - 1).isSpace())
        --end;
    text.truncate(end);
    return text;
}

std::vector<std::pair<QString, QString>> crumbs(const QString& folder)
{
    std::vector<std::pair<QString, QString>> out;
    QString path;
    // Each step extends the path so far: "src/lib" gives (src, src) and (lib, src/lib). Empty
    // parts are skipped, so "src//lib/" gives the same, and the empty top folder gives no crumbs.
    for (const QString& part : folder.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        path = path.isEmpty() ? part : path + QLatin1Char('/') + part;
        out.emplace_back(part, path);
    }
    return out;
}

QString newFilePath(const QString& folder, const QString& name)
{
    // A name with a slash counts from the workspace top, not from the open folder: in "src",
    // "a.txt" becomes "src/a.txt" but "lib/a.txt" stays as typed.
    if (name.contains(QLatin1Char('/')) || folder.isEmpty())
        return name;
    return folder + QLatin1Char('/') + name;
}

QString sizeLine(const boost::json::object& item)
{
    return WorkText::textOf(item, "size") + QStringLiteral(" bytes");
}

QString toolUsage(const boost::json::object& tool)
{
    QString line = WorkText::textOf(tool, "language") + QStringLiteral(" \u00b7 used ") +
                   QString::number(intOf(tool, "uses")) + QStringLiteral("\u00d7");
    // A last run whose time does not read is left out as a whole, as one that never happened.
    const QString last = WorkText::timeOf(tool, "last_run_at");
    if (!last.isEmpty()) {
        line += QStringLiteral(" \u00b7 last ") + last;
        const auto* code = tool.if_contains("last_exit_code");
        // Success is not mentioned, and a null code is treated like a missing one.
        if (code && !code->is_null() && intOf(tool, "last_exit_code") != 0)
            line += QStringLiteral(" (exit ") + QString::number(intOf(tool, "last_exit_code")) + QLatin1Char(')');
    }
    return line;
}

boost::json::object toolArgs(const boost::json::object& tool)
{
    const auto* args = tool.if_contains("args");
    return args && args->is_object() ? args->get_object() : boost::json::object{};
}

namespace {
QString keyText(boost::json::string_view key)
{
    return QString::fromUtf8(key.data(), qsizetype(key.size()));
}
}  // namespace

QString argsSkeleton(const boost::json::object& args)
{
    // Without this return, an empty object would come out as two braces with a blank line between
    // them.
    if (args.empty())
        return QStringLiteral("{}");
    QStringList lines;
    for (const auto& entry : args) {
        // The name as a JSON string, so a quote or backslash in it still gives valid JSON.
        const boost::json::value name(entry.key());
        lines << QStringLiteral("  ") + QString::fromStdString(boost::json::serialize(name)) + QStringLiteral(": \"\"");
    }
    // Joining puts commas between lines and none after the last, which JSON would reject.
    return QStringLiteral("{\n") + lines.join(QStringLiteral(",\n")) + QStringLiteral("\n}");
}

QStringList argLines(const boost::json::object& args)
{
    QStringList lines;
    for (const auto& entry : args) {
        const std::string_view key(entry.key().data(), entry.key().size());
        const boost::json::object one{{key, entry.value()}};
        lines << keyText(entry.key()) + QStringLiteral(": ") + WorkText::textOf(one, key);
    }
    return lines;
}

std::optional<boost::json::value> parseArgs(const QString& text, QString* error)
{
    boost::system::error_code ec;
    // Must live until the parse is done, as the view passed to the parser points into it.
    const QByteArray utf8 = text.toUtf8();
    auto value = boost::json::parse(boost::json::string_view(utf8.constData(), size_t(utf8.size())), ec);
    // With an error code, bad syntax is reported here and not thrown. Empty text is an error too.
    // On success `error` is left untouched.
    if (ec) {
        if (error)
            *error = QString::fromStdString(ec.message());
        return std::nullopt;
    }
    return value;
}

QString outputTitle(const QString& name, const boost::json::object& result)
{
    return name + QStringLiteral(" \u00b7 exit ") + QString::number(intOf(result, "exit_code")) +
           QStringLiteral(" \u00b7 ") + QString::number(intOf(result, "duration_ms")) + QStringLiteral(" ms");
}

QString outputText(const boost::json::object& result)
{
    QString text = WorkText::textOf(result, "stdout");
    const auto* err = result.if_contains("stderr");
    // The marker appears only with real error output: "ok" and "bad" give "ok", "[stderr]" and
    // "bad" on three lines. Unlike shownOutput, nothing is trimmed.
    if (err && err->is_string() && !err->get_string().empty())
        text += QStringLiteral("\n[stderr]\n") + WorkText::textOf(result, "stderr");
    return text;
}

}  // namespace ComputerText
