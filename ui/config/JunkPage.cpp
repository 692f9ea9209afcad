/*
 * Builds the junk settings page and keeps a preview line showing how the chosen level would judge
 * the archived clean mail. Each choice, show or hide bumps generation_; runPreview copies the
 * index and rules on the window thread and counts on counter_, whose per-message check gives up
 * once the generation moves on. The result returns as a queued call to previewCounted, which joins
 * the thread and either shows the count or starts again for the newer generation. running_ keeps
 * it to one count at a time.
 */
#include "config/JunkPage.h"

#include "app/ScreenText.h"
#include "config/LearnGroup.h"
#include "config/Named.h"
#include "controls/TvxCheckBox.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

namespace brimwell::ui {

namespace {

// What one count reads, copied on the window thread: the dialog may change
// its lists and filters, and the engine its index, while the count runs.
// The index entries share their text bytes with the originals.
struct PreviewWork {
    TvxMailMessages index;
    std::filesystem::path mailbox;
    JunkLists lists;
    TvxJunkFilters filters;
    TvxMailAccounts accounts;
    int level = 0;
};

// Indexed by level: rbJunk[i] gets caption i, and JunkLevel returns that index, from 0 for no
// filtering up to 4 for safe lists only.
constexpr std::array<const char*, 5> kLevelCaptions = {
    "&No Automatic Filtering: Only mail from blacklisted senders is marked as junk.",
    "&Low: Only the most obvious junk mail is marked as junk.",
    "&Medium: Most junk mail is caught, but some may slip through.",
    "&High: Most junk mail is caught, but some regular mail may be caught as well. Recommend checking junk "
    "mail before deleting.",
    "&Safe Lists Only: Only mail from people on your White List or Domains List, or containing your Keywords "
    "will not be marked as junk.",
};

}  // namespace

JunkPage::JunkPage(PreviewSource source, EngineHost& engine, QWidget* parent)
    : QWidget(parent), source_(std::move(source))
{
    auto* group = new QGroupBox(QStringLiteral(" Junk Mail Filters "));
    auto* layout = new QVBoxLayout(group);
    auto* intro = new QLabel(
        QStringLiteral("Brimwell can automatically mark and/or delete messages that appear to be junk e-mail."));
    intro->setWordWrap(true);
    layout->addWidget(intro);
    layout->addWidget(new QLabel(QStringLiteral("Choose the level of junk projection you want:")));
    for (std::size_t i = 0; i < rbJunk.size(); ++i) {
        // The long captions wrap inside the page instead of widening the dialog.
        rbJunk[i] = new TvxRadioButton(QString::fromLatin1(kLevelCaptions[i]));
        rbJunk[i]->setObjectName(QStringLiteral("rbJunk%1").arg(i + 1));
        layout->addWidget(rbJunk[i]);
        connect(rbJunk[i], &QRadioButton::clicked, this, &JunkPage::levelClick);
    }
    // Medium until Fill sets the stored level.
    rbJunk[2]->setChecked(true);
    lblLevelPreview = Named(new QLabel, "lblLevelPreview");
    lblLevelPreview->setContentsMargins(20, 0, 0, 6);
    layout->addWidget(lblLevelPreview);
    cbDeleteJunk = Named(new TvxCheckBox(QStringLiteral("&Automatically delete junk mail from server(s).")), "cbDeleteJunk");
    layout->addWidget(cbDeleteJunk);
    btnAdvanced = Named(new QPushButton(QStringLiteral("Advanced...")), "btnAdvanced");
    Button1 = Named(new QPushButton(QStringLiteral("Reset Junk Mail Stats")), "Button1");
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnAdvanced);
    buttons->addStretch();
    buttons->addWidget(Button1);
    layout->addLayout(buttons);

    Learning = new LearnGroup(engine);
    auto* page = new QVBoxLayout(this);
    page->addWidget(group);
    page->addWidget(Learning);
    page->addStretch();
    // Level clicks both signal StatusChanged and recount, through levelClick; auto-delete and
    // learning changes only signal.
    connect(cbDeleteJunk, &QCheckBox::clicked, this, &JunkPage::StatusChanged);
    connect(Learning, &LearnGroup::StatusChanged, this, &JunkPage::StatusChanged);
}

void JunkPage::Fill(int junkLevel, bool autoDelete)
{
    // An out-of-range level lands on the nearest button: 7 checks rbJunk[4], -1 checks rbJunk[0].
    rbJunk[static_cast<std::size_t>(std::clamp(junkLevel, 0, 4))]->setChecked(true);
    cbDeleteJunk->setChecked(autoDelete);
}

int JunkPage::JunkLevel() const
{
    for (std::size_t i = 0; i < rbJunk.size(); ++i)
        if (rbJunk[i]->isChecked())
            return static_cast<int>(i);
    // With no button checked the page reports the medium level, the constructor's default.
    return 2;
}

bool JunkPage::AutoDelete() const
{
    return cbDeleteJunk->isChecked();
}

void JunkPage::levelClick()
{
    emit StatusChanged();
    UpdatePreview();
}

void JunkPage::UpdatePreview()
{
    ++generation_;  // a count under way sees this and stops
    // While a count runs nothing is scheduled: its finish sees the newer generation and starts the
    // next count. The zero timer defers the start to the event loop, and extra scheduled calls
    // find running_ set and return.
    if (!running_)
        QTimer::singleShot(0, this, &JunkPage::runPreview);
}

void JunkPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    UpdatePreview();
}

void JunkPage::hideEvent(QHideEvent* event)
{
    // Stops a count for a page nobody sees; showEvent counts again.
    ++generation_;
    QWidget::hideEvent(event);
}

JunkPage::~JunkPage()
{
    // Makes the count's check fail so the thread ends early and join returns soon.
    ++generation_;
    if (counter_.joinable())
        counter_.join();
}

void JunkPage::runPreview()
{
    // A hidden page does not count; the preview is made on its next showEvent.
    if (running_ || !isVisible())
        return;
    running_ = true;
    // Example: a choice at generation 3 starts a count tagged 3; a click moving generation_ to 4
    // makes the callback return false, the count stops, and previewCounted starts one for 4.
    const unsigned generation = generation_;
    const PreviewRules rules = source_.rules();
    auto work = std::make_shared<const PreviewWork>(
        PreviewWork{source_.index(), source_.mailbox(), rules.lists, rules.filters, rules.accounts, JunkLevel()});
    lblLevelPreview->setText(QStringLiteral("at this level: counting..."));
    // The thread reads only the shared copy and the atomic generation_, never the page's widgets;
    // the label is set only from runPreview and previewCounted on the window thread.
    counter_ = std::thread([this, work, generation] {
        const LevelPreview p = PreviewJunkLevel(
            work->index, work->mailbox, PreviewRules{work->lists, work->filters, work->accounts}, work->level,
            [this, generation](std::size_t, std::size_t) { return generation == generation_; });
        // The page waits for this thread before it goes, so it is there to
        // take the result.
        QMetaObject::invokeMethod(
            this, [this, generation, p] { previewCounted(generation, p); }, Qt::QueuedConnection);
    });
}

void JunkPage::previewCounted(unsigned generation, const LevelPreview& p)
{
    // counter_ must be joined before runPreview assigns it a new thread, since assigning to a
    // joinable std::thread ends the program.
    counter_.join();  // it posted this as its last step
    running_ = false;
    if (p.cancelled || generation != generation_) {
        // Another choice came meanwhile: count that one. A hidden page
        // counts again when it is seen.
        runPreview();
        return;
    }
    if (!p.error.empty())
        lblLevelPreview->setText(QStringLiteral("at this level: cannot count (%1)").arg(ToScreen(p.error)));
    else
        lblLevelPreview->setText(QStringLiteral("at this level: %1 of %2 archived clean messages would be junk")
                                     .arg(p.junk)
                                     .arg(p.total));
}

}  // namespace brimwell::ui
