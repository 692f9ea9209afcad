#pragma once

#include <QDialog>
#include <QTimer>

namespace brimwell::ui {

// The about box: fades in over 51 steps of 15 ms each time it is shown.
class TfrmAbout : public QDialog {
    Q_OBJECT
public:
    explicit TfrmAbout(QWidget* parent = nullptr);

    QTimer FadeTimer;
    int Opacity() const { return opacity_; }  // 0 to 255

protected:
    void showEvent(QShowEvent* e) override;

private:
    void FadeTimerTimer();
    void applyOpacity();

    int opacity_ = 0;
};

}  // namespace brimwell::ui
