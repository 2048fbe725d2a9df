#pragma once
// Up and down arrows beside an edit box that step its whole number within a
// range.
#include <QWidget>

#include <string>

class QLineEdit;
class QToolButton;

// The edit stays free text. A step starts from the whole number typed in the
// box (clamped to the range), or from the last position when the box holds
// none; the result is written back as plain digits, which the number
// conversions accept. The Up and Down keys in the box step too.
class TUpDown : public QWidget {
    Q_OBJECT
public:
    TUpDown(QLineEdit* associate, int min, int max, int increment, QWidget* parent = nullptr);
    int Min() const { return min_; }
    int Max() const { return max_; }
    int Increment() const { return increment_; }
    int Position() const { return position_; }
    // Clamped to the range; the box then shows the number.
    void SetPosition(int value);
    // +1 up, -1 down.
    void Step(int direction);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The box's whole number clamped to the range, or the last position.
    int Typed() const;

    QLineEdit* associate_;
    int min_, max_, increment_;
    int position_;
};
