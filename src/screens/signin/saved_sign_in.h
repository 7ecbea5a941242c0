#pragma once
// The sign-in that a previous run saved in the keyring, while the start reads it and once the
// person has chosen to sign in another way.
//
// SavedSignInWait is the page the root shows while the read is under way (the keyring may be
// waiting for its unlock prompt, or be slow to start): one quiet line, and "Sign in another way"
// for a person who would rather not wait. SavedSignInOffer is the line the sign-in page shows
// when the saved sign-in was read after that choice: it stays an offer, so what the person typed
// meanwhile is never swept away.

#include <QWidget>

class AppState;
class ElidedLabel;
class QPushButton;

class SavedSignInWait : public QWidget {
    Q_OBJECT
public:
    explicit SavedSignInWait(AppState& state, QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;

private:
    QPushButton* m_otherWay;
};

class SavedSignInOffer : public QWidget {
    Q_OBJECT
public:
    // parent: given at once, since the line may be due from the start.
    SavedSignInOffer(AppState& state, QWidget* parent);

    // The line as it reads now (tests read it).
    QString text() const;

private:
    void follow();

    AppState& m_state;
    ElidedLabel* m_line;
};
