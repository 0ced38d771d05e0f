/*
 * Checks that TKeyPreview hands each key press sent to its form, or to any widget inside it, to
 * the callback once before the target sees it, skips keys sent to other windows, and lets the
 * callback set the key to 0 to withhold it from the target.
 */
#include "KeyPreview.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <gtest/gtest.h>

namespace {
// Sends a key press with no text, so an edit that receives it types nothing.
void press(QWidget *target, int key)
{
    QKeyEvent ev(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &ev);
}
}

TEST(KeyPreview, TheWindowSeesEachKeyOnceBeforeTheControlAndCanKeepItFromIt)
{
    QWidget form;
    auto *edit = new QLineEdit(&form);
    auto *inner = new QWidget(&form);
    QWidget other;
    QList<int> seen;
    new TKeyPreview(&form, [&](int &key, Qt::KeyboardModifiers) {
        seen << key;
        if (key == Qt::Key_X)
            key = 0;
    });
    press(edit, Qt::Key_A);
    EXPECT_EQ(edit->text(), QStringLiteral("")); // no text in the synthetic event
    press(inner, Qt::Key_S); // ignored by the plain widget, travels up to the form
    press(&form, Qt::Key_Escape);
    press(&other, Qt::Key_B); // another window's key
    EXPECT_EQ(seen, (QList<int>{Qt::Key_A, Qt::Key_S, Qt::Key_Escape}));

    QKeyEvent x(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
    QCoreApplication::sendEvent(edit, &x);
    EXPECT_TRUE(edit->text().isEmpty()); // consumed by the window's handler
    QKeyEvent y(QEvent::KeyPress, Qt::Key_Y, Qt::NoModifier, QStringLiteral("y"));
    QCoreApplication::sendEvent(edit, &y);
    EXPECT_EQ(edit->text(), QStringLiteral("y"));
}
