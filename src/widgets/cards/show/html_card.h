#pragma once
// The HTML card: a page the agent made, opened in the user's browser from a private file or
// copied; this client does not render it inside the window.

#include "widgets/cards/card_kinds.h"

#include <QString>

namespace ShowCards {

// The page as a whole document: a fragment is wrapped in a minimal document; text that already
// has an <html> tag is kept as it is.
QString htmlDocumentFor(const QString& fragment);
// Writes the document as "preview-<ms>.html" into the client's private folder and opens it
// through the application state's link seam. Gives the file written (empty on failure).
QString openHtmlInNewTab(const CardEnv& env, const QString& document);

}  // namespace ShowCards
