#pragma once
// How much of what the server sends the client keeps and draws. A run's stream and its cards
// come from outside: without bounds one event could fill the memory or hold the window for
// seconds. Whatever goes past a bound is cut with a note that says so, never dropped silently.
// Tests lower the bounds to keep their fixtures small.

#include <QtGlobal>

struct ContentLimits {
    // One server-sent event (its block of lines). A longer one is skipped unread up to the next
    // blank line and stands in the reply as a note.
    qsizetype eventBytes = 16 * 1024 * 1024;
    // The answer text and the reasoning of one reply, in UTF-16 units.
    qsizetype replyTextChars = 1024 * 1024;
    // One text drawn in a card or a label (a title, a note, an error).
    qsizetype shownChars = 20'000;
    // Parts of one reply that each become a view of their own: cards, scheduled items, input
    // requests, connect cards, links and action notes (each counted on its own).
    int replyParts = 100;
    // Tool steps and browser steps of one reply.
    int replySteps = 10'000;
    // Tiles that a card lays out all at once (answer buttons, stat tiles, report sections);
    // lists of rows are drawn lazily instead and have no such bound.
    int cardTiles = 60;
    // Categories (labels, and values of each series) a chart draws; more would not fit a screen.
    int chartPoints = 2000;

    static ContentLimits& current();
};
