#pragma once
// Answers the modal boxes of a test as they come, one button each, and
// records their texts.

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QString>
#include <QTimer>

#include <utility>
#include <vector>

// Answers the modal boxes as they come, one button each from `buttons`,
// and records their texts.
class BoxAnswers
{
public:
    explicit BoxAnswers(std::vector<QMessageBox::StandardButton> buttons) : buttons_(std::move(buttons))
    {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || texts.size() >= buttons_.size())
                return;
            texts.push_back(box->text());
            box->button(buttons_[texts.size() - 1])->click();
        });
        timer_.start(5);
    }
    std::vector<QString> texts;

private:
    std::vector<QMessageBox::StandardButton> buttons_;
    QTimer timer_;
};
