/*
 * Builds a fixed-size editor for one output format's settings and moves values between its widgets
 * and TcdSettings. The constructor builds six pages in a tab widget, then FormCreate applies the
 * language, aligns the label columns, clears every combo and copies the chosen preset row into the
 * settings. The first non-spontaneous show runs FormShow, which fills only the current format's
 * page from the settings. OK writes that same page back and accepts. The four video formats share
 * one layout held in a VideoPage record, so their settings names are built as prefix plus suffix
 * and must match the Q_PROPERTY names exactly; the WMV page stores several choices as row indexes
 * instead of texts.
 */
#include "editor/frmEdit.h"

#include "app/core/Language.h"
#include "editor/core/EditorLists.h"
#include "editor/core/Presets.h"
#include "settings/cdSettings.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMetaProperty>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QShowEvent>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The dialog cannot be resized, so every page and the button panel must fit inside this client
// size.
constexpr int kClientWidth = 446;
constexpr int kClientHeight = 514;

// At most nine digits: every value fits the integer the Windows Media settings are read as.
const QRegularExpression kPeakDigits(QStringLiteral("[0-9]{0,9}"));

/// Row @p row when @p combo has it, else -1 (no selection).
int RowIn(const QComboBox* combo, int row) {
    // Example: a stored row 5 on a three-row combo gives -1, so the combo shows no selection
    // instead of receiving an index it does not have.
    return row >= 0 && row < combo->count() ? row : -1;
}

// Creates a captioned group box with a three-column grid (0 label, 1 list, 2 unit) and appends it
// to the page's vertical layout.
QGroupBox* AddGroup(QWidget* page, QVBoxLayout* column, const QString& name, const char* caption) {
    auto* group = new QGroupBox(QString::fromLatin1(caption), page);
    group->setObjectName(name);
    // The same columns in every group of a page, so the lists line up: the label column is
    // widened to the page's widest label once the captions are final (AlignLabelColumns).
    auto* grid = new QGridLayout(group);
    grid->setContentsMargins(8, 6, 8, 6);
    // Only the list column takes spare width, so labels and units keep their natural size while
    // the lists grow.
    grid->setColumnStretch(1, 1);
    // Keeps the unit column the same width in every group, even where a row has no unit text, so
    // the right edges of the lists line up.
    grid->setColumnMinimumWidth(2, 44);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(6);
    column->addWidget(group);
    return group;
}

QGridLayout* GridOf(QGroupBox* group) {
    // The cast relies on every group box in this dialog being made by AddGroup, which always gives
    // it a QGridLayout.
    return static_cast<QGridLayout*>(group->layout());
}

// These edits are never shown; they hold the width and height split out of the frame size, so the
// store functions can read them back as text.
QLineEdit* HiddenEdit(QWidget* page, const char* name) {
    auto* edit = new QLineEdit(page);
    edit->setObjectName(QString::fromLatin1(name));
    edit->hide();
    return edit;
}

} // namespace

// BuildPages must create every widget before FormCreate runs, because the language and the
// label-column widths are applied to existing children.
TfrmEdit::TfrmEdit(TcdSettings& settings, int currentFormat, int presetRow, QWidget* parent)
    : QDialog(parent)
    , settings_(settings)
    , currentFormat_(currentFormat) {
    setObjectName(QStringLiteral("frmEdit"));
    setWindowTitle(QStringLiteral("Edit"));
    // A fixed-size dialog with title and close box only; together with setFixedSize the user
    // cannot resize it.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(kClientWidth, kClientHeight);
    BuildPages();
    FormCreate(presetRow);
}

TfrmEdit::~TfrmEdit() = default;

// ---------------------------------------------------------------------------------- building

QComboBox* TfrmEdit::AddCombo(QWidget* page, QGridLayout* grid, const char* caption,
                              const char* name, const QStringList& rows, const char* unit,
                              int columns) {
    const QString objectName = QString::fromLatin1(name);
    // Taking the row count as the new row index appends each label and list after the rows already
    // in the grid.
    const int line = grid->rowCount();
    auto* label = new QLabel(QString::fromLatin1(caption), page);
    // The label and unit names come from the combo name with its first three characters replaced,
    // e.g. "cbbFrameSize" gives "lblFrameSize" and "lblunitFrameSize"; BuildWmvPage relies on this
    // to find "lblWMVFormat1".
    label->setObjectName(QStringLiteral("lbl") + objectName.mid(3));
    auto* combo = new QComboBox(page);
    combo->setObjectName(objectName);
    combo->setEditable(false);
    combo->addItems(rows);
    // Starts with no row selected; ShowVideoPage and the other fill functions pick the stored row
    // later.
    combo->setCurrentIndex(-1);
    combo->setMaxVisibleItems(16);
    combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    combo->setMinimumContentsLength(8);
    label->setBuddy(combo);
    grid->addWidget(label, line, 0);
    // With columns set to 2 the list also covers the unit column and no unit label is created.
    grid->addWidget(combo, line, 1, 1, columns);
    // Every narrow row has its unit column, also an empty one, so all lists end alike.
    if (columns == 1) {
        auto* unitLabel = new QLabel(QString::fromLatin1(unit ? unit : ""), page);
        unitLabel->setObjectName(QStringLiteral("lblunit") + objectName.mid(3));
        grid->addWidget(unitLabel, line, 2);
    }
    return combo;
}

QLineEdit* TfrmEdit::AddPeakEdit(QWidget* page, QGridLayout* grid, const char* name) {
    const QString objectName = QString::fromLatin1(name);
    // Same row layout as AddCombo, with a digits-only edit in place of the list and a fixed
    // "(kbps)" unit.
    const int line = grid->rowCount();
    auto* label = new QLabel(QStringLiteral("Peak bit rate:"), page);
    label->setObjectName(QStringLiteral("lbl") + objectName.mid(3));
    auto* edit = new QLineEdit(page);
    edit->setObjectName(objectName);
    // Digits only, typed or pasted: the value is read as a number when the profile is built.
    edit->setValidator(new QRegularExpressionValidator(kPeakDigits, edit));
    label->setBuddy(edit);
    auto* unit = new QLabel(QStringLiteral("(kbps)"), page);
    unit->setObjectName(QStringLiteral("lblunit") + objectName.mid(3));
    grid->addWidget(label, line, 0);
    grid->addWidget(edit, line, 1);
    grid->addWidget(unit, line, 2);
    return edit;
}

// Builds the tab widget, one page per format, and the OK/Cancel panel under it; the tab order
// matches the format numbers 0 to 5 that PageFor indexes by.
void TfrmEdit::BuildPages() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 0);
    layout->setSpacing(0);

    pgcedit = new QTabWidget(this);
    pgcedit->setObjectName(QStringLiteral("pgcedit"));
    layout->addWidget(pgcedit, 1);

    // Each video page gets its settings prefix and its constraint name before it is built; the
    // constraint names differ in case between formats, so they are kept per page instead of being
    // derived from the prefix.
    mpeg_ = {"MPEG", "MPEGConstraint"};
    mp4_ = {"MP4", "MP4constraint"};
    flv_ = {"FLV", "FLVConstraint"};
    mov_ = {"MOV", "MOVconstraint"};
    tsMPEG = BuildVideoPage(FormatMPEG, mpeg_);
    tsMP4 = BuildVideoPage(FormatMP4, mp4_);
    tsWMV = BuildWmvPage();
    tsFLV = BuildVideoPage(FormatFLV, flv_);
    tsMOV = BuildVideoPage(FormatMOV, mov_);
    tsMP3 = BuildMp3Page();
    const std::pair<QWidget*, const char*> pages[] = {{tsMPEG, "MPEG"}, {tsMP4, "MP4"},
                                                      {tsWMV, "WMV"},   {tsFLV, "FLV"},
                                                      {tsMOV, "MOV"},   {tsMP3, "MP3"}};
    for (const auto& [page, caption] : pages)
        pgcedit->addTab(page, QString::fromLatin1(caption));

    pnl1 = new QWidget(this);
    pnl1->setObjectName(QStringLiteral("pnl1"));
    pnl1->setFixedHeight(46);
    auto* buttons = new QHBoxLayout(pnl1);
    buttons->setContentsMargins(0, 8, 0, 10);
    buttons->addStretch(1);
    btnOK = new QPushButton(QStringLiteral("OK"), pnl1);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    // OK is the default button, so Enter confirms; Cancel does not become default when it has
    // focus.
    btnOK->setDefault(true);
    btnOK->setMinimumWidth(86);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), pnl1);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setAutoDefault(false);
    btnCancel->setMinimumWidth(86);
    buttons->addWidget(btnOK);
    buttons->addSpacing(8);
    buttons->addWidget(btnCancel);
    layout->addWidget(pnl1);

    connect(btnOK, &QPushButton::clicked, this, &TfrmEdit::btnOKClick);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmEdit::btnCancelClick);
}

// kNames is indexed by the format number, so slot 2 (WMV) stays empty, because BuildWmvPage builds
// that page; this function is called only for the four video formats.
QWidget* TfrmEdit::BuildVideoPage(int format, VideoPage& p) {
    struct Names {
        const char *page, *frameSize, *aspectRatio, *bitrate, *frameRate, *compression, *constraint,
            *audioCodec, *audioBitrate, *channels, *frequency, *width, *height;
    };
    static const Names kNames[] = {
        {"tsMPEG", "cbbFrameSize", "cbbAspectRatio", "cbbBitRate", "cbbmpegframerate",
         "cbbmpegkcompression", "cbbmpegconstraint", "cbbmpegcodec", "cbbAudioBitrate",
         "cbbAudioChannels", "cbbSampleRate", "edtWidth", "edtHeight"},
        {"tsMP4", "cbbmp4framesize", "cbbmp4aspectratio", "cbbmp4vediobitrate", "cbbmp4framerate",
         "cbbmp4compression", "cbbmp4constraint", "cbbmp4audiocodec", "cbbmp4audiobitrate",
         "cbbmp4channels", "cbbmp4frequency", "edtmp4width", "edtmp4height"},
        {},
        {"tsFLV", "cbbflvframesize", "cbbflvaspectratio", "cbbflvbitrate", "cbbflvframerate",
         "cbbflvcompression", "cbbflvconstraint", "cbbflvaudiocodec", "cbbflvaudiobitrate",
         "cbbflvchannels", "cbbflvfrequency", "edtflvwidth", "edtflvheight"},
        {"tsMOV", "cbbmovframesize", "cbbmovaspectratio", "cbbmovvediobitrate", "cbbmovframerate",
         "cbbmovvediocompression", "cbbmovconstraint", "cbbmovaudiocodec", "cbbmovbitrate",
         "cbbmovchannels", "cbbmovfrequency", "edtmovwidth", "edtmovheight"},
    };
    const Names& n = kNames[format];
    const bool flv = format == FormatFLV;
    // MPEG offers two compression rows, which ShowVideoPage chooses by the stored text; the other
    // formats have a single row.
    QStringList compressions;
    if (format == FormatMPEG)
        compressions = {QStringLiteral("MPEG1"), QStringLiteral("MPEG2")};
    else if (flv)
        compressions = {QStringLiteral("Flash Video")};
    else
        compressions = {QStringLiteral("MPEG4")};

    auto* page = new QWidget;
    page->setObjectName(QString::fromLatin1(n.page));
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(6, 6, 6, 6);
    // The page name without its "ts" prefix names the groups, e.g. "tsMP4" gives "grpMP4Image",
    // "grpMP4Video" and "grpMP4Audio".
    const QString prefix = QString::fromLatin1(n.page).mid(2);
    QGroupBox* image = AddGroup(page, column, "grp" + prefix + "Image", "Image");
    QGroupBox* video = AddGroup(page, column, "grp" + prefix + "Video", "Video");
    QGroupBox* audio = AddGroup(page, column, "grp" + prefix + "Audio", "Audio");
    column->addStretch(1);

    p.frameSize = AddCombo(page, GridOf(image), "Frame Size:", n.frameSize, FrameSizeRows());
    p.aspectRatio =
        AddCombo(page, GridOf(image), "Aspect Ratio:", n.aspectRatio, AspectRatioRows());
    // FLV has its own captions and video bitrate list; the other three pages share
    // VideoBitrateRows.
    p.bitrate =
        AddCombo(page, GridOf(video), flv ? "Video Bitrates:" : "Target Bitrates:", n.bitrate,
                 flv ? FlvVideoBitrateRows() : VideoBitrateRows(), "(kbps)");
    p.frameRate = AddCombo(page, GridOf(video), "Frame Rate:", n.frameRate, FrameRateRows());
    p.compression =
        AddCombo(page, GridOf(video), "Video Compression:", n.compression, compressions);
    // FLV's constraint list has only "PAL", matching the fixed value StoreVideoPage writes for
    // FLV.
    p.constraint = AddCombo(page, GridOf(video), "Constraint:", n.constraint,
                            flv ? QStringList{QStringLiteral("PAL")} : ConstraintRows());
    p.audioCodec = AddCombo(page, GridOf(audio), "Audio Codec:", n.audioCodec, AudioCodecRows());
    // MP4 and MOV offer the shorter audio bitrate list; MPEG and FLV offer the full one.
    const bool shortBitrates = format == FormatMP4 || format == FormatMOV;
    p.audioBitrate =
        AddCombo(page, GridOf(audio), flv ? "Audio Bitrates:" : "Bitrates:", n.audioBitrate,
                 shortBitrates ? ShortAudioBitrateRows() : AudioBitrateRows(), "(kbps)");
    p.channels = AddCombo(page, GridOf(audio), "Channels:", n.channels, ChannelRows());
    p.frequency =
        AddCombo(page, GridOf(audio), "Frequency:", n.frequency, SampleRateRows(), "(HZ)");
    p.width = HiddenEdit(page, n.width);
    p.height = HiddenEdit(page, n.height);
    return page;
}

QWidget* TfrmEdit::BuildWmvPage() {
    const WmvCodecLists lists = WmvEditorLists();
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("tsWMV"));
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(6, 6, 6, 6);
    QGridLayout* image = GridOf(AddGroup(page, column, QStringLiteral("grpWMVImage"), "Image"));
    QGridLayout* video = GridOf(AddGroup(page, column, QStringLiteral("grpWMVVideo"), "Video"));
    QGridLayout* audio = GridOf(AddGroup(page, column, QStringLiteral("grpWMVAudio"), "Audio"));
    column->addStretch(1);

    cbbwmvframesize = AddCombo(page, image, "Frame Size:", "cbbwmvframesize", WmvFrameSizeRows());
    cbbwmvmode =
        AddCombo(page, video, "Mode:", "cbbwmvmode",
                 {QStringLiteral("CBR"), QStringLiteral("VBR"), QStringLiteral("VBR(Peak)")});
    // The peak edit is enabled only while the mode is "VBR(Peak)", row 2; ShowWmvPage and
    // cbbwmvmodeChange keep this.
    edtPeakbitrate = AddPeakEdit(page, video, "edtPeakbitrate");
    cbbformat = AddCombo(page, video, "TV Format:", "cbbformat",
                         {QStringLiteral("PAL"), QStringLiteral("NTSC"), QStringLiteral("Other")});
    cbbwmvvediobitrate = AddCombo(page, video, "Target Bitrates:", "cbbwmvvediobitrate",
                                  VideoBitrateRows(), "(kbps)");
    cbbwmvframerate = AddCombo(page, video, "Frame Rate:", "cbbwmvframerate", FrameRateRows());
    // Codec names and format descriptions are long: their lists also take the unit column.
    cbbwmvcompression =
        AddCombo(page, video, "Video Codec:", "cbbwmvcompression", lists.videoCodecs, nullptr, 2);
    cbbaudioCodec =
        AddCombo(page, audio, "Audio Codec:", "cbbaudioCodec", lists.audioCodecs, nullptr, 2);

    // The three format lists share one place; only the selected codec's list is shown.
    const char* formatNames[] = {"cbbWMVFormat1", "cbbWMVFormat2", "cbbWMVFormat3"};
    // Read before the first format list is added, so it is that list's row; the two other lists
    // are then put into the same cells.
    const int formatLine = audio->rowCount();
    cbbWMVFormat[0] =
        AddCombo(page, audio, "Format:", formatNames[0], lists.audioFormats[0], nullptr, 2);
    // The first format list's label ("lblWMVFormat1", from AddCombo's naming) serves all three
    // lists, so it gets a name without the number.
    page->findChild<QLabel*>(QStringLiteral("lblWMVFormat1"))
        ->setObjectName(QStringLiteral("lblWMVFormat"));
    // The second and third lists are built here without label or unit, occupying the same two
    // columns as the first.
    for (int i = 1; i < 3; ++i) {
        auto* combo = new QComboBox(page);
        combo->setObjectName(QString::fromLatin1(formatNames[i]));
        combo->addItems(lists.audioFormats[size_t(i)]);
        combo->setCurrentIndex(-1);
        combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        combo->setMinimumContentsLength(8);
        audio->addWidget(combo, formatLine, 1, 1, 2);
        cbbWMVFormat[size_t(i)] = combo;
    }
    edtauPeakbitrate = AddPeakEdit(page, audio, "edtauPeakbitrate");
    edtwmvwidth = HiddenEdit(page, "edtwmvwidth");
    edtwmvheight = HiddenEdit(page, "edtwmvheight");

    // QComboBox::activated fires only on a user's choice, not on setCurrentIndex, so filling the
    // page in ShowWmvPage neither stores the mode nor resets a format list.
    connect(cbbwmvmode, &QComboBox::activated, this, &TfrmEdit::cbbwmvmodeChange);
    connect(cbbaudioCodec, &QComboBox::activated, this, &TfrmEdit::cbbaudioCodecChange);
    return page;
}

QWidget* TfrmEdit::BuildMp3Page() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("tsMP3"));
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(6, 6, 6, 6);
    QGridLayout* audio = GridOf(AddGroup(page, column, QStringLiteral("grpMP3Audio"), "Audio"));
    column->addStretch(1);
    cbbMP3BitRate = AddCombo(page, audio, "BPS:", "cbbMP3BitRate",
                             {QStringLiteral("8"), QStringLiteral("16")}, "(bit)");
    cbbMP3Channels = AddCombo(page, audio, "Channels:", "cbbMP3Channels", ChannelRows());
    cbbMP3SampleRate =
        AddCombo(page, audio, "Frequency:", "cbbMP3SampleRate", SampleRateRows(), "(HZ)");
    return page;
}

// ------------------------------------------------------------------------ creation, showing

void TfrmEdit::FormCreate(int presetRow) {
    // The language goes first so AlignLabelColumns measures the final captions; the preset is
    // copied into the settings last, before the dialog is shown and FormShow reads them.
    ApplyLanguageToForm(this, LangFile());
    AlignLabelColumns();
    // Replacing a combo's rows selects its first one; the editor opens with none selected.
    for (QComboBox* combo : findChildren<QComboBox*>())
        combo->setCurrentIndex(-1);
    // Until a codec row is known only the second format list is visible; ShowWmvPage and
    // cbbaudioCodecChange switch to the selected codec's list.
    for (QComboBox* combo : cbbWMVFormat)
        combo->setVisible(combo == cbbWMVFormat[1]);
    ApplyPresetToSettings(currentFormat_, presetRow, settings_);
}

// For each page, finds the widest size hint of any label in column 0 across its groups and sets
// that width as every group's label-column minimum, so all lists on a page start at the same x
// position.
void TfrmEdit::AlignLabelColumns() {
    for (int i = 0; i < pgcedit->count(); ++i) {
        const QList<QGroupBox*> groups = pgcedit->widget(i)->findChildren<QGroupBox*>();
        int widest = 0;
        for (QGroupBox* group : groups) {
            const QGridLayout* grid = GridOf(group);
            for (int row = 0; row < grid->rowCount(); ++row)
                if (QLayoutItem* item = grid->itemAtPosition(row, 0); item && item->widget())
                    widest = std::max(widest, item->widget()->sizeHint().width());
        }
        for (QGroupBox* group : groups)
            GridOf(group)->setColumnMinimumWidth(0, widest);
    }
}

// Indexed by format number in the same order as the tabs; a number outside 0 to 5 gives nullptr.
QWidget* TfrmEdit::PageFor(int format) const {
    QWidget* pages[] = {tsMPEG, tsMP4, tsWMV, tsFLV, tsMOV, tsMP3};
    return format >= 0 && format < 6 ? pages[format] : nullptr;
}

// The tab bar is hidden on every call; a null page or one not in the tab widget leaves the current
// page unchanged.
void TfrmEdit::ShowPage(QWidget* page) {
    pgcedit->tabBar()->hide();
    if (page && pgcedit->indexOf(page) >= 0)
        pgcedit->setCurrentWidget(page);
}

void TfrmEdit::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, for example after restoring a minimized
    // window; filling only on the application's own show keeps unsaved choices from being
    // overwritten by the settings.
    if (!event->spontaneous())
        FormShow();
}

// Gives nullptr for WMV, MP3 and unknown numbers, so callers fall through to their other branches.
TfrmEdit::VideoPage* TfrmEdit::VideoPageFor(int format) {
    switch (format) {
    case FormatMPEG:
        return &mpeg_;
    case FormatMP4:
        return &mp4_;
    case FormatFLV:
        return &flv_;
    case FormatMOV:
        return &mov_;
    default:
        return nullptr;
    }
}

// Reads a settings property by name; a name with no such property gives an invalid QVariant, whose
// string is empty.
QString TfrmEdit::Text(const QString& name) const {
    return settings_.property(name.toLatin1().constData()).toString();
}

void TfrmEdit::Store(const QString& name, const QVariant& value) {
    const QMetaObject* meta = settings_.metaObject();
    const int index = meta->indexOfProperty(name.toLatin1().constData());
    // Only the declared (persistent) properties: a misspelt name must not become a new value.
    Q_ASSERT_X(index >= 0, "TfrmEdit::Store", qPrintable(name));
    // Q_ASSERT_X is compiled out in release builds, so this check alone keeps an unknown name from
    // being written there.
    if (index >= 0)
        meta->property(index).write(&settings_, value);
}

void TfrmEdit::SplitFrameSize(const QString& frameSize, QLineEdit* width, QLineEdit* height) {
    // Anchored at both ends: "720*576" matches, while "720x576" or "720*576p" do not and leave
    // both edits unchanged.
    static const QRegularExpression kSize(QStringLiteral("^([0-9]+)\\*([0-9]+)$"));
    // "Original" is checked first because it has no digits for the pattern; it stands for width
    // and height 0.
    if (frameSize == QLatin1String("Original")) {
        width->setText(QStringLiteral("0"));
        height->setText(QStringLiteral("0"));
        return;
    }
    const QRegularExpressionMatch match = kSize.match(frameSize);
    if (match.hasMatch()) {
        width->setText(match.captured(1));
        height->setText(match.captured(2));
    }
}

// Fills only the page of the current format; a format number with no page fills nothing.
void TfrmEdit::FormShow() {
    if (VideoPage* page = VideoPageFor(currentFormat_))
        ShowVideoPage(*page);
    else if (currentFormat_ == FormatWMV)
        ShowWmvPage();
    else if (currentFormat_ == FormatMP3)
        ShowMp3Page();
}

// Each stored text is turned into a row by its IndexOf helper and passed through RowIn, so text
// that is not in the list leaves no selection. The suffixes must match the settings' property
// names exactly, spelling included.
void TfrmEdit::ShowVideoPage(const VideoPage& p) {
    const QString prefix = QString::fromLatin1(p.prefix);
    auto text = [&](const char* suffix) { return Text(prefix + QLatin1String(suffix)); };
    auto pick = [](QComboBox* combo, int row) { combo->setCurrentIndex(RowIn(combo, row)); };

    pick(p.frameSize, IndexOfFrameSize(text("FrameSize")));
    pick(p.aspectRatio, IndexOfAspectRatio(text("AspectRatio")));
    pick(p.bitrate, IndexOfVideoBitrate(text("TragetBitrate")));
    pick(p.frameRate, IndexOfFrameRate(text("FrameRate")));
    pick(p.audioCodec, IndexOfAudioCodec(text("AudioCodec")));
    pick(p.audioBitrate, IndexOfAudioBitrate(text("AudioBitrate")));
    pick(p.frequency, IndexOfSampleRate(text("AudioFrequency")));
    // FLV always selects row 0, the only row of its constraint list.
    if (currentFormat_ == FormatFLV)
        pick(p.constraint, 0);
    else
        pick(p.constraint, IndexOfConstraint(Text(QString::fromLatin1(p.constraintName))));
    // Channels text other than "Mono" or "Stereo" leaves the list as FormCreate left it, with no
    // selection.
    const QString channels = text("AudioChannels");
    if (channels == QLatin1String("Mono"))
        pick(p.channels, 0);
    else if (channels == QLatin1String("Stereo"))
        pick(p.channels, 1);
    // For MPEG, "MPEG1" gives row 0 and any other text, empty included, gives row 1; the other
    // formats have one compression row.
    if (currentFormat_ == FormatMPEG)
        pick(p.compression, text("Compression") == QLatin1String("MPEG1") ? 0 : 1);
    else
        pick(p.compression, 0);
}

// The frame size is matched by exact, case-sensitive text (findText gives -1 when absent); mode,
// TV format and codecs are stored as row indexes and checked with RowIn.
void TfrmEdit::ShowWmvPage() {
    const TcdSettings& s = settings_;
    cbbwmvframesize->setCurrentIndex(
        cbbwmvframesize->findText(s.WMVFrameSize(), Qt::MatchExactly | Qt::MatchCaseSensitive));
    cbbwmvmode->setCurrentIndex(RowIn(cbbwmvmode, s.WMVVedioMode()));
    edtPeakbitrate->setEnabled(cbbwmvmode->currentIndex() == 2);
    edtPeakbitrate->setText(s.WMVPeakBitrate());
    cbbformat->setCurrentIndex(RowIn(cbbformat, s.WMVTVFormat()));
    cbbwmvvediobitrate->setCurrentIndex(
        RowIn(cbbwmvvediobitrate, IndexOfVideoBitrate(s.WMVTragetBitrate())));
    cbbwmvframerate->setCurrentIndex(RowIn(cbbwmvframerate, IndexOfFrameRate(s.WMVFramerate())));
    cbbwmvcompression->setCurrentIndex(RowIn(cbbwmvcompression, s.WMVVedioCodec()));
    cbbaudioCodec->setCurrentIndex(RowIn(cbbaudioCodec, s.WMVAudioCodec()));
    const int formatRows[] = {s.WMVAudioFormat1(), s.WMVAudioFormat2(), s.WMVAudioFormat3()};
    for (size_t i = 0; i < 3; ++i)
        cbbWMVFormat[i]->setCurrentIndex(RowIn(cbbWMVFormat[i], formatRows[i]));
    // With no codec selected, the format lists keep the visibility set in FormCreate; codec row 0,
    // for example, shows only cbbWMVFormat[0].
    const int codec = cbbaudioCodec->currentIndex();
    if (codec >= 0 && codec < 3) {
        for (size_t i = 0; i < 3; ++i)
            cbbWMVFormat[i]->setVisible(int(i) == codec);
    }
    edtauPeakbitrate->setText(s.WMVAudioPeakBitrate());
}

// A bit rate other than "8" or "16" leaves no selection; any channels text other than "Mono",
// including empty, selects row 1.
void TfrmEdit::ShowMp3Page() {
    const QString bits = settings_.MP3Bitrate();
    if (bits == QLatin1String("8"))
        cbbMP3BitRate->setCurrentIndex(0);
    else if (bits == QLatin1String("16"))
        cbbMP3BitRate->setCurrentIndex(1);
    cbbMP3Channels->setCurrentIndex(settings_.MP3Channels() == QLatin1String("Mono") ? 0 : 1);
    cbbMP3SampleRate->setCurrentIndex(
        RowIn(cbbMP3SampleRate, IndexOfSampleRate(settings_.MP3Samplerate())));
}

// ----------------------------------------------------------------------------------- buttons

void TfrmEdit::btnOKClick() {
    // Writes only the current format's page, then closes the dialog with Accepted.
    if (const VideoPage* page = VideoPageFor(currentFormat_))
        StoreVideoPage(*page);
    else if (currentFormat_ == FormatWMV)
        StoreWmvPage();
    else if (currentFormat_ == FormatMP3)
        StoreMp3Page();
    accept();
}

// Writes nothing; a WMV mode already chosen has been stored by cbbwmvmodeChange.
void TfrmEdit::btnCancelClick() {
    reject();
}

// Stores the visible texts, so a list with no selection stores an empty string.
void TfrmEdit::StoreVideoPage(const VideoPage& p) {
    const QString prefix = QString::fromLatin1(p.prefix);
    auto store = [&](const char* suffix, const QString& value) {
        Store(prefix + QLatin1String(suffix), value);
    };
    store("FrameSize", p.frameSize->currentText());
    store("AspectRatio", p.aspectRatio->currentText());
    store("TragetBitrate", p.bitrate->currentText());
    store("FrameRate", p.frameRate->currentText());
    store("AudioCodec", p.audioCodec->currentText());
    store("AudioBitrate", p.audioBitrate->currentText());
    store("AudioChannels", p.channels->currentText());
    store("AudioFrequency", p.frequency->currentText());
    // FLV's compression and constraint are fixed values, not read from its lists.
    if (currentFormat_ == FormatFLV) {
        store("Compression", QStringLiteral("Flash Video"));
        Store(QString::fromLatin1(p.constraintName), QStringLiteral("PAL"));
    } else {
        store("Compression", p.compression->currentText());
        Store(QString::fromLatin1(p.constraintName), p.constraint->currentText());
    }
    // The frame size is read back from the settings and split into the hidden edits: "640*480"
    // stores Width "640" and Height "480", "Original" stores "0" and "0". Other text stores what
    // the edits held, which is empty in a new editor.
    SplitFrameSize(Text(prefix + QLatin1String("FrameSize")), p.width, p.height);
    store("Width", p.width->text());
    store("Height", p.height->text());
}

// Mode, TV format, codecs and format rows are stored as row indexes (-1 when nothing is selected);
// frame size, bitrate and frame rate are stored as texts.
void TfrmEdit::StoreWmvPage() {
    TcdSettings& s = settings_;
    const WmvCodecLists lists = WmvEditorLists();
    s.SetWMVFrameSize(cbbwmvframesize->currentText());
    s.SetWMVVedioMode(cbbwmvmode->currentIndex());
    s.SetWMVPeakBitrate(edtPeakbitrate->text());
    s.SetWMVTVFormat(cbbformat->currentIndex());
    s.SetWMVTragetBitrate(cbbwmvvediobitrate->currentText());
    s.SetWMVFramerate(cbbwmvframerate->currentText());
    s.SetWMVVedioCodec(cbbwmvcompression->currentIndex());
    s.SetWMVAudioCodec(cbbaudioCodec->currentIndex());
    s.SetWMVAudioFormat1(cbbWMVFormat[0]->currentIndex());
    s.SetWMVAudioFormat2(cbbWMVFormat[1]->currentIndex());
    s.SetWMVAudioFormat3(cbbWMVFormat[2]->currentIndex());
    s.SetWMVAudioPeakBitrate(edtauPeakbitrate->text());
    SplitFrameSize(s.WMVFrameSize(), edtwmvwidth, edtwmvheight);
    s.SetWMVWidth(edtwmvwidth->text());
    s.SetWMVHeight(edtwmvheight->text());
    // The names a conversion looks the codecs up by come from the fixed lists, not from the
    // (translatable) rows; without a selection the last names stay.
    const int video = s.WMVVedioCodec();
    if (video >= 0 && video < lists.videoCodecs.size())
        s.SetG_WMVVedioCodec(lists.videoCodecs.at(video));
    const int audio = s.WMVAudioCodec();
    if (audio >= 0 && audio < lists.audioCodecs.size()) {
        s.SetG_WMVAudioCodec(lists.audioCodecs.at(audio));
        // The format list is picked by the audio codec row. Example: codec row 1 with format row 3
        // stores lists.audioFormats[1].at(3); a format row outside that list stores an empty
        // string.
        const QStringList& formats = lists.audioFormats[size_t(audio)];
        const int format = cbbWMVFormat[size_t(audio)]->currentIndex();
        s.SetG_WMVAudioFormat(format >= 0 && format < formats.size() ? formats.at(format)
                                                                     : QString());
    }
}

// Stores the visible texts; a list with no selection stores an empty string.
void TfrmEdit::StoreMp3Page() {
    settings_.SetMP3Bitrate(cbbMP3BitRate->currentText());
    settings_.SetMP3Samplerate(cbbMP3SampleRate->currentText());
    settings_.SetMP3Channels(cbbMP3Channels->currentText());
}

// ------------------------------------------------------------------------------- WMV page

void TfrmEdit::cbbwmvmodeChange(int row) {
    // Stored at once, so the mode stays even after Cancel; the bitrate list is enabled for every
    // mode.
    settings_.SetWMVVedioMode(row);
    cbbwmvvediobitrate->setEnabled(true);
    edtPeakbitrate->setEnabled(row == 2);
}

void TfrmEdit::cbbaudioCodecChange(int row) {
    // Only codec rows 0 to 2 have a format list; any other row changes nothing.
    if (row < 0 || row > 2)
        return;
    for (size_t i = 0; i < 3; ++i)
        cbbWMVFormat[i]->setVisible(int(i) == row);
    // Selects the shown list's first row, or no row when that list is empty.
    cbbWMVFormat[size_t(row)]->setCurrentIndex(RowIn(cbbWMVFormat[size_t(row)], 0));
}
