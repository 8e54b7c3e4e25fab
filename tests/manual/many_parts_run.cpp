// A measurement to run by hand, not a test: a Split All of many one-byte
// parts without check bytes on the split panel, while a thread of its own
// posts a key press to the panel's list every 10 ms. It
// prints the process's peak resident memory, the longest a key press waited
// for the window's thread, and how many rows ended "Done".
//   many_parts_run [PARTS]     (default 1000000; QT_QPA_PLATFORM=offscreen)
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "forms/split_form.h"
#include "split/split_panel.h"
#include "split/split_part_model.h"
#include "ui/dialogs.h"
#include "ui/operation_flag.h"
#include "ui/panel_doors.h"
#include "ui/run_controller.h"

using namespace zendril;

namespace {

struct BackButton : ModeSwitch {
    bool enabled = true;
    bool ModeSwitchEnabled() const override { return enabled; }
    void SetModeSwitchEnabled(bool on) override { enabled = on; }
};

int64_t NowUs() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A key press that carries the time it was posted.
struct ProbeKey : QKeyEvent {
    explicit ProbeKey(int64_t at)
        : QKeyEvent(KeyPress, Qt::Key_F24, Qt::NoModifier), postedUs(at) {}
    int64_t postedUs;
};

// Takes the probe keys on the window's thread and keeps the longest wait.
struct KeyWatch : QObject {
    int64_t worstUs = 0;
    int64_t worstAtUs = 0;  // when the worst wait began, from startUs
    int64_t handled = 0;
    int64_t over50ms = 0;
    int64_t startUs = 0;
    // The same for keys posted once Split All had returned (the run going on).
    std::atomic<int64_t> goingSinceUs{INT64_MAX};
    int64_t worstGoingUs = 0;
    int64_t worstGoingAtUs = 0;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            if (auto* key = dynamic_cast<ProbeKey*>(event)) {
                const int64_t waited = NowUs() - key->postedUs;
                if (waited > worstUs) {
                    worstUs = waited;
                    worstAtUs = key->postedUs - startUs;
                }
                if (key->postedUs >= goingSinceUs && waited > worstGoingUs) {
                    worstGoingUs = waited;
                    worstGoingAtUs = key->postedUs - startUs;
                }
                over50ms += waited > 50000 ? 1 : 0;
                ++handled;
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

long StatusKib(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string key = std::string(field) + ":";
    while (std::getline(status, line)) {
        if (line.rfind(key, 0) == 0)
            return std::atol(line.c_str() + key.size());
    }
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const int64_t parts = argc > 1 ? std::atoll(argv[1]) : 1000000;
    QTemporaryDir dir;
    const QString source = dir.filePath("source.bin");
    {
        QFile file(source);
        if (!file.open(QIODevice::WriteOnly))
            return 1;
        // The first part holds the header and one data byte, every other
        // part one byte.
        file.write(QByteArray(static_cast<int>(parts), 'x'));
    }
    MessageDialogTestHook::SetDefaultAnswer(result::Yes);

    auto window = std::make_unique<QWidget>();
    SplitForm form;
    BuildSplitForm(window.get(), form);
    OperationFlag operation;
    BackButton back;
    auto* panel = new SplitPanel(form, PanelDoors{window.get(), operation, back}, window.get());
    window->show();
    form.SSrcTxt->setText(source);
    if (form.SVerChk->isChecked())
        form.SVerChk->click();
    form.SPrtCmb->setEditText("14");
    panel->SPrtAddClick();
    form.SPrtCmb->setEditText("1");
    panel->SPrtAdAClick();
    const int64_t rows = panel->Model()->Rows();
    std::printf("rows planned: %lld, memory before the run: %ld KiB\n",
                static_cast<long long>(rows), StatusKib("VmRSS"));

    KeyWatch watch;
    form.SPrtLst->installEventFilter(&watch);
    // The probe thread stands for the user at the keyboard: it does not wait
    // for the window's thread, so a busy window shows as a long wait. The
    // 10 ms between presses is the typing rate it stands for, not a wait for
    // something to happen: there is no event to wait on, since what is
    // measured is how late the window takes presses that come regardless.
    // The first key event makes Qt's keyboard device object, which must
    // belong to the window's thread, not the probe's.
    { const QKeyEvent first(QEvent::KeyPress, Qt::Key_F24, Qt::NoModifier); }
    std::atomic<bool> stop{false};
    QTreeView* list = form.SPrtLst;
    std::thread prober([&stop, list] {
        while (!stop) {
            QCoreApplication::postEvent(list, new ProbeKey(NowUs()));
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    long peakRss = 0;
    QTimer sample;
    QObject::connect(&sample, &QTimer::timeout,
                     [&] { peakRss = std::max(peakRss, StatusKib("VmRSS")); });
    sample.start(100);

    bool ended = false;
    QObject::connect(&panel->Run(), &RunController::finished, [&] { ended = true; });
    QElapsedTimer clock;
    clock.start();
    watch.startUs = NowUs();
    panel->SBtnAllClick();
    watch.goingSinceUs = NowUs();
    while (!ended) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const double seconds = clock.elapsed() / 1000.0;
    const int64_t endUs = NowUs() - watch.startUs;
    stop = true;
    prober.join();
    QCoreApplication::processEvents();

    int64_t done = 0;
    for (int64_t row = 0; row < rows; ++row) {
        if (panel->Model()->Status(row).state == PartState::Done)
            ++done;
    }
    std::printf("run: %.1f s; rows Done: %lld of %lld\n", seconds, static_cast<long long>(done),
                static_cast<long long>(rows));
    std::printf("peak memory: VmHWM %ld KiB (sampled VmRSS max %ld KiB)\n", StatusKib("VmHWM"),
                peakRss);
    std::printf(
        "key presses handled: %lld, worst wait %.1f ms (posted %.1f s into the run, "
        "which ended at %.1f s), waits over 50 ms: %lld\n",
        static_cast<long long>(watch.handled), watch.worstUs / 1000.0, watch.worstAtUs / 1e6,
        endUs / 1e6, static_cast<long long>(watch.over50ms));
    std::printf("after Split All returned (%.1f s in): worst wait %.1f ms (posted %.1f s in)\n",
                (watch.goingSinceUs - watch.startUs) / 1e6, watch.worstGoingUs / 1000.0,
                watch.worstGoingAtUs / 1e6);
    for (const auto& shown : MessageDialogTestHook::Shown())
        std::printf("dialog: %s\n", qPrintable(shown.text));
    // Removing a million files takes minutes: the figures are out first.
    std::fflush(stdout);
    return done == rows ? 0 : 1;
}
