/*
 * Steps a whole number in an edit box from two auto-repeating arrow buttons and the box's Up and
 * Down keys. Each step rereads the box through Typed, so a number typed by hand is where the next
 * step starts, and SetPosition writes the clamped result back as digits.
 */
#include "uUpDown.h"

#include "uQtText.h"
#include "uStrings.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>

TUpDown::TUpDown(QLineEdit* associate, int min, int max, int increment, QWidget* parent)
    : QWidget(parent), associate_(associate), min_(min), max_(max), increment_(increment), position_(min)
{
    auto* up = new QToolButton(this);
    up->setObjectName("btnUp");
    up->setArrowType(Qt::UpArrow);
    auto* down = new QToolButton(this);
    down->setObjectName("btnDown");
    down->setArrowType(Qt::DownArrow);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (auto* b : {up, down}) {
        // Auto-repeat sends repeated clicks while a button is held, so holding it keeps stepping.
        b->setAutoRepeat(true);
        b->setFixedSize(18, 12);
        layout->addWidget(b);
    }
    connect(up, &QToolButton::clicked, this, [this] { Step(1); });
    connect(down, &QToolButton::clicked, this, [this] { Step(-1); });
    // position_ is still min_ here, so a box with no whole number starts at the minimum; with
    // range 1..100 a box holding "250" starts at 100.
    position_ = Typed();
    if (associate_)
        associate_->installEventFilter(this);
}

int TUpDown::Typed() const
{
    int typed;
    // The text is trimmed first, so " 12 " counts as 12; "12a" or an empty box falls back to the
    // last position.
    if (associate_ && WholeNumber(Trim(S(associate_->text())), typed))
        return std::clamp(typed, min_, max_);
    return position_;
}

void TUpDown::SetPosition(int value)
{
    position_ = std::clamp(value, min_, max_);
    if (associate_)
        associate_->setText(QString::number(position_));
}

void TUpDown::Step(int direction)
{
    // In long long: a far step must clamp, not wrap around.
    const long long next = static_cast<long long>(Typed()) + static_cast<long long>(direction) * increment_;
    // With max 2147483647, increment 10 and 2147483640 typed, next is 2147483650 and clamps to the
    // maximum.
    SetPosition(static_cast<int>(std::clamp<long long>(next, min_, max_)));
}

bool TUpDown::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == associate_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            Step(key == Qt::Key_Up ? 1 : -1);
            // Returning true consumes the key, so the edit box never also handles it; other keys
            // and events go on as usual.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
