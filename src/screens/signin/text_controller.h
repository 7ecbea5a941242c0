#pragma once
// The text of one entry of the sign-in flow, owned by the flow and kept across its steps: the
// step views come and go, their fields bind to it both ways.

#include <QObject>
#include <QString>

class QLineEdit;

class TextController : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    QString text() const { return m_text; }
    void setText(const QString& text)
    {
        if (text == m_text)
            return;
        m_text = text;
        emit changed();
    }
    void clear() { setText({}); }

signals:
    void changed();

private:
    QString m_text;
};

// Keeps the field and the controller equal, whichever of them changes.
void bindText(QLineEdit* edit, TextController* controller);
