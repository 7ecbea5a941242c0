#pragma once
// The card renderer: asks the card families for a view of the card's kind (cards that show,
// then cards that ask) and falls back on a key/value view of the payload, so a kind the client
// does not know is still shown. Also the two helpers every file view shares.

#include "widgets/cards/card_kinds.h"

#include <QWidget>
#include <boost/json.hpp>
#include <optional>

class AppState;

// The text form of a JSON value: a text unchanged, integers in digits, reals in their shortest
// form with ".0" after a whole one, true/false, empty for null; lists and objects as JSON.
QString jsonText(const boost::json::value& value);

// "1023 B", "2 KB", "1.0 MB"; a text passes unchanged; null gives the empty text.
QString fileSizeText(const boost::json::value& value);

// The absolute address of a file's "url": an http(s) address unchanged, a back-end path
// ("/api/…") after the API's base address; none for anything else.
std::optional<QString> resolveFileUrl(AppState* state, const boost::json::value& value);

class CardView : public QWidget {
    Q_OBJECT
public:
    CardView(const CardData& card, const CardEnv& env, QWidget* parent = nullptr);
    // True when the key/value view drew the card (no family knew its kind).
    bool fallback() const { return m_fallback; }
    QWidget* body() const { return m_body; }
    // Lets the card take input or not, without building it again.
    void setLive(bool live);

    // The key/value view of any payload: one row per key except "title", in the payload's order.
    static QWidget* keyValueView(const CardData& card, QWidget* parent);

private:
    QWidget* m_body = nullptr;
    bool m_fallback = false;
};
