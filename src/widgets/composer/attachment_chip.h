#pragma once
// One uploaded file as a small chip: a kind icon, the name (cut at 220 pixels) and the size.
// With a remove action (the composer's pending files) it shows a close button and never opens
// the file; without one (under a user message) a tap opens the file's address when it has one.

#include <QFrame>
#include <boost/json.hpp>
#include <functional>
#include <optional>

class AppState;
class QLabel;

class AttachmentChip : public QFrame {
    Q_OBJECT
public:
    AttachmentChip(AppState* state, boost::json::object attachment, std::function<void()> onRemove,
                   QWidget* parent = nullptr);
    // A chip that only says a file is on its way ("Uploading…" with a progress ring).
    static AttachmentChip* uploading(QWidget* parent = nullptr);

    QString nameText() const;
    QString sizeText() const;
    // The address a tap opens, when any.
    std::optional<QString> address() const { return m_address; }
    // The icon drawn for a kind ("image", "pdf", "sheet", "doc", "text"; anything else: "file").
    static QString iconKind(const QString& kind);
    QString shownIconKind() const { return m_iconKind; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    explicit AttachmentChip(QWidget* parent);

    AppState* m_state = nullptr;
    QString m_iconKind = QStringLiteral("file");
    QLabel* m_name = nullptr;
    QLabel* m_size = nullptr;
    std::optional<QString> m_address;
    bool m_spinner = false;
};
