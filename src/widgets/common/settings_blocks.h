#pragma once
// The blocks a settings section is assembled from, besides its rows (settings_rows.h) and the
// controls (controls.h: Switch, ChoiceButton, MultiChoiceButton): a section title, group titles,
// a segmented picker, a card, an empty-state box and a "Coming soon" tag. They draw from the
// theme tokens at paint time and hold no logic beyond reporting a choice.
//
// Usage:
//   column->addWidget(new SettingsHeader(QStringLiteral("Plugins"), QStringLiteral("Manage plugins you've installed")));
//   column->addWidget(new SettingsSubHeader(QStringLiteral("Memory")));
//   auto* period = new SegmentedControl({{7, "7d"}, {30, "30d"}});  period->setValue(7);
//   connect(period, &SegmentedControl::requested, ...);              // shows what its owner sets
//   column->addWidget(settingsCard(statsView));                       // surface, border, 16 inside
//   column->addWidget(new EmptyBox(QStringLiteral("Loading…")));
//   row->setTrailing(new ComingSoonTag);

#include <QWidget>

#include <utility>
#include <vector>

class CardFrame;
class ToneLabel;

// The title of a section (22, semi-bold), an optional subtitle (14, muted) and a line under both.
class SettingsHeader : public QWidget {
    Q_OBJECT
public:
    explicit SettingsHeader(const QString& title, const QString& subtitle = {}, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The title of a group of rows (17, semi-bold) and an optional subtitle (13.5, muted), with more
// space above than below.
class SettingsSubHeader : public QWidget {
    Q_OBJECT
public:
    explicit SettingsSubHeader(const QString& title, const QString& subtitle = {}, QWidget* parent = nullptr);
};

// A pill of segments, one per option in order; the segment of the value is raised on the surface
// colour. A click (or Left/Right with the keyboard) asks for a segment's value; the control shows
// what its owner sets with setValue.
class SegmentedControl : public QWidget {
    Q_OBJECT
public:
    using Options = std::vector<std::pair<int, QString>>;
    explicit SegmentedControl(Options options, QWidget* parent = nullptr);
    // A value that no option has marks no segment.
    void setValue(int value);
    int value() const { return m_value; }
    // A segment's label (a count that changes, "Connected (3)").
    void setLabel(int index, const QString& label);
    const Options& options() const { return m_options; }
    // The segment of `value`; -1 when no option has it.
    int indexOf(int value) const;
    // Asks for the value of segment `index`, as a click on it does.
    void request(int index);
    // The segment's box, for tests and for the accessible description.
    QRect segmentRect(int index) const;
    QSize sizeHint() const override;

signals:
    void requested(int value);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    int segmentWidth(int index) const;
    Options m_options;
    int m_value = 0;
};

// A tall box on a faint second-surface background with its text centred (14, muted): a section
// that is loading, an empty list, a failed load.
class EmptyBox : public QWidget {
    Q_OBJECT
public:
    explicit EmptyBox(const QString& text, QWidget* parent = nullptr);
    void setText(const QString& text);
    QString text() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ToneLabel* m_label;
};

// The small rounded "Coming soon" tag (12.5, subtle, on the second surface).
class ComingSoonTag : public QWidget {
    Q_OBJECT
public:
    explicit ComingSoonTag(QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// `child` in the card frame, 16 inside on every side, as wide as the column.
CardFrame* settingsCard(QWidget* child);
