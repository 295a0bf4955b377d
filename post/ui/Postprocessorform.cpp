/*
 * Runs the modal dialog that edits parts of two global records, MachineDef and PostOptions. The
 * constructor builds all six pages and takes two of them out again; whenever the program shows the
 * dialog, showEvent calls FormShow, which loads the controls from the records. Edits stay in the
 * controls until OK, when FormToOptions converts, limits and stores them and the NC program may be
 * written again. The text helpers at the top fit what was typed into the fixed-width, NUL-ended
 * fields of the options record.
 */
#include "post/ui/Postprocessorform.h"

#include "appstate/MainWindowServices.h"
#include "core/Diverse.h"
#include "core/Errorandhelp.h"
#include "core/Units.h"
#include "lathe/Pathlib.h"
#include "post/Machinedefinition.h"
#include "post/Postprocessoroptions.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFont>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cmath>
#include <cstring>

namespace {

// FillLetters puts A to Z at 0 to 25, so the extra item lands at 26. FormShow and FormToOptions
// both rely on that position.
constexpr int NegativeItem = 26; // "-Y" in the R list, "-X" in the Z list
constexpr int FieldChars = 9;    // the extension and the delimiters hold 9 bytes and the NUL

// The read is bounded by the array, so a field without a NUL gives N characters instead of running
// into the next member.
template <std::size_t N>
std::string FieldText(const char (&field)[N])
{
    return std::string(field, strnlen(field, N));
}

// text cut to at most max bytes without splitting a UTF-8 character.
std::string CutUtf8(std::string text, std::size_t max)
{
    if (text.size() <= max)
        return text;
    // text[n] is the first byte to be dropped. While it is a continuation byte (10xxxxxx) the cut
    // would fall inside a character, so it moves back. Nine two-byte characters cut to 9 bytes:
    // text[9] is a second byte, n becomes 8, and four whole characters remain.
    std::size_t n = max;
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
        --n;
    text.resize(n);
    return text;
}

// Cutting to N - 1 leaves room for the NUL, and clearing the whole field first both supplies it
// and removes the tail of a longer earlier text, which would otherwise go into the saved record.
template <std::size_t N>
void SetField(char (&field)[N], const std::string& text)
{
    const std::string t = CutUtf8(text, N - 1);
    std::memset(field, 0, N);
    std::memcpy(field, t.data(), t.size());
}

// A comment delimiter never holds a line break.
std::string DelimiterText(const QLineEdit* edit)
{
    // CheckPostOptions refuses a record whose delimiter holds a line break, so one stored here
    // would make a saved options file unloadable.
    std::string t = edit->text().toStdString();
    std::string out;
    for (char c : t)
        if (c != '\r' && c != '\n')
            out += c;
    return out;
}

// The item order is part of the contract: LetterIndex and FormToOptions convert between letter and
// index by the distance from 'A'. A null extra adds no signed item, as for the V list, whose
// direction has its own check box.
void FillLetters(QComboBox* box, const char* extra)
{
    for (char c = 'A'; c <= 'Z'; ++c)
        box->addItem(QString(QChar(c)));
    if (extra)
        box->addItem(extra);
}

// Anything but a capital letter, such as a zero byte, selects A, and OK then stores that A.
int LetterIndex(char letter)
{
    return letter >= 'A' && letter <= 'Z' ? letter - 'A' : 0;
}

QLabel* WrappedLabel(const char* text, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setWordWrap(true);
    return l;
}

// The picture of the lathe axes: the turning axis along the page, R towards it, V around it.
class TAxisPicture : public QWidget {
public:
    explicit TAxisPicture(QWidget* parent) : QWidget(parent) { setMinimumSize(150, 110); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The turning axis stretches with the widget, while the R line and the V arc keep fixed
        // distances from the left edge and the middle. At the minimum height of 110, cy is 55, the
        // R line runs from 15 to 47 and the V label sits at 89, so all of it fits.
        const int cy = height() / 2;
        p.setPen(QPen(Qt::black, 1, Qt::DashDotLine));
        p.drawLine(10, cy, width() - 10, cy);
        p.setPen(QPen(QColor(0, 0, 160), 2));
        p.drawLine(width() - 40, cy, width() - 12, cy);
        p.drawText(width() - 30, cy - 6, "Z");
        p.drawLine(40, cy - 40, 40, cy - 8);
        p.drawText(46, cy - 30, "R");
        // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock:
        // this one starts at 200 degrees and spans 140, passing below the axis.
        p.drawArc(QRect(20, cy - 20, 40, 40), 200 * 16, 140 * 16);
        p.drawText(18, cy + 34, "V");
    }
};

} // namespace

std::string CleanExtensionText(const std::string& text)
{
    std::string t = text;
    if (!t.empty() && t[0] == '.') {
        // Turning the dot into a blank lets the loop below remove it together with the blanks
        // after it: ". nc" becomes "nc". A text without a leading dot skips this step.
        t[0] = ' ';
        std::size_t i = 0;
        while (i < t.size() && static_cast<unsigned char>(t[i]) <= ' ')
            ++i;
        t.erase(0, i);
    }
    // The extension becomes part of a file name: nothing that leads into another folder.
    std::string out;
    for (char ch : t) {
        // Drops the same characters that CheckPostOptions refuses. The two tests have to stay
        // alike, or an extension stored here could make the saved file unusable. The unsigned cast
        // keeps UTF-8 bytes from counting as control characters.
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c == '/' || c == '\\' || c < 0x20 || c == 0x7f)
            continue;
        out += ch;
    }
    // The cut comes last, so that dropped characters do not use up any of the nine bytes.
    return CutUtf8(out, FieldChars);
}

double DurationFactorFromText(const std::string& text)
{
    const double v = TextToDouble(text);
    // NaN and both infinities give 1, while a finite value above 1e9 is held at 1e9.
    if (!std::isfinite(v) || v > 1e9)
        return std::isfinite(v) ? 1e9 : 1.0;
    // 2.7 becomes 2; 0.5 becomes 0 and so ends as 1, as does any negative number.
    const double whole = std::trunc(v);
    return whole <= 0 ? 1.0 : whole;
}

// Builds and connects the controls but loads no values; that is left to FormShow. The two pages
// removed at the end are built all the same, because FormShow and FormToOptions use their controls
// without asking whether the page is visible.
TfrmPost::TfrmPost(QWidget* parent) : QDialog(parent, Qt::Tool)
{
    setObjectName("frmPost");
    setWindowTitle("Post processor setup");
    setModal(true);
    // At least this size, wider where the titles of the tabs need it.
    resize(479, 422);

    PageControl = new QTabWidget(this);
    PageControl->setObjectName("PageControl");
    // Every tab title shows whole: no shortened titles and no scroll arrows, so the tab bar asks
    // for its full width and the dialog is made at least that wide.
    PageControl->setElideMode(Qt::ElideNone);
    PageControl->setUsesScrollButtons(false);

    // "Post processor comment"
    tsComment = new QWidget;
    {
        auto* g = new QGridLayout(tsComment);
        g->addWidget(WrappedLabel("You can insert a comment in the top of the post processed file after the post "
                                  "processor header",
                                  tsComment),
                     0, 0, 1, 4);
        cbRemark = new QCheckBox("Ask for a comment", tsComment);
        cbRemark->setObjectName("cbRemark");
        g->addWidget(cbRemark, 1, 0, 1, 4);
        lblBefore = new QLabel("Before", tsComment);
        edRemarkBefore = new QLineEdit(tsComment);
        edRemarkBefore->setObjectName("edRemarkBefore");
        lblAfter = new QLabel("After", tsComment);
        edRemarkAfter = new QLineEdit(tsComment);
        edRemarkAfter->setObjectName("edRemarkAfter");
        for (QLineEdit* e : {edRemarkBefore, edRemarkAfter}) {
            // The limit counts characters, whereas the record's fields count bytes: nine accented
            // letters can take 18 bytes in UTF-8. SetField makes the final cut.
            e->setMaxLength(FieldChars);
            e->setMaximumWidth(80);
        }
        g->addWidget(lblBefore, 2, 0);
        g->addWidget(edRemarkBefore, 2, 1);
        g->addWidget(lblAfter, 2, 2);
        g->addWidget(edRemarkAfter, 2, 3);
        lblPreview = new QLabel("This is a comment", tsComment);
        lblPreview->setObjectName("lblPreview");
        QFont f = lblPreview->font();
        f.setBold(true);
        lblPreview->setFont(f);
        g->addWidget(lblPreview, 3, 0, 1, 4);
        g->setRowStretch(4, 1);
    }
    PageControl->addTab(tsComment, "Post processor comment");

    // "Post processor extension"
    tsExtension = new QWidget;
    {
        auto* g = new QGridLayout(tsExtension);
        g->addWidget(WrappedLabel("Some CNC-controllers want a special file extension for the post processed files. "
                                  "Please note a maximum of three characters. You can also omit the file name "
                                  "extension.",
                                  tsExtension),
                     0, 0, 1, 2);
        chkPpExt = new QCheckBox("Use file extension", tsExtension);
        chkPpExt->setObjectName("chkPpExt");
        g->addWidget(chkPpExt, 1, 0, 1, 2);
        lblPpExt = new QLabel("File extension", tsExtension);
        edPpExt = new QLineEdit(tsExtension);
        edPpExt->setObjectName("edPpExt");
        edPpExt->setMaxLength(FieldChars);
        edPpExt->setMaximumWidth(80);
        g->addWidget(lblPpExt, 2, 0);
        g->addWidget(edPpExt, 2, 1);
        g->setRowStretch(3, 1);
    }
    PageControl->addTab(tsExtension, "Post processor extension");

    // "Milling duration factor"
    tsDuration = new QWidget;
    {
        auto* v = new QVBoxLayout(tsDuration);
        v->addWidget(WrappedLabel("Calculation of Milling duration is based on an ideal theoretical CNC-machine. "
                                  "Based on experience with your machine, you can adjust the calculated time with a "
                                  "factor e.g. 2 for double time.",
                                  tsDuration));
        v->addWidget(new QLabel("Milling duration factor", tsDuration));
        edDurationFactor = new QLineEdit(tsDuration);
        edDurationFactor->setObjectName("edDurationFactor");
        edDurationFactor->setMaximumWidth(80);
        v->addWidget(edDurationFactor);
        v->addStretch(1);
    }
    PageControl->addTab(tsDuration, "Milling duration factor");

    // "Lathe Axis"
    tsLatheAxis = new QWidget;
    {
        auto* g = new QGridLayout(tsLatheAxis);
        g->addWidget(WrappedLabel("Turning lathe axis setup. Normally the axis names are C for the rotating V-axis,  "
                                  "Z for the R-axis and X for the axis along axis of rotation.",
                                  tsLatheAxis),
                     0, 0, 1, 3);
        cbRAxis = new QComboBox(tsLatheAxis);
        cbRAxis->setObjectName("cbRAxis");
        FillLetters(cbRAxis, "-Y");
        cbVAxis = new QComboBox(tsLatheAxis);
        cbVAxis->setObjectName("cbVAxis");
        FillLetters(cbVAxis, nullptr);
        cbZAxis = new QComboBox(tsLatheAxis);
        cbZAxis->setObjectName("cbZAxis");
        FillLetters(cbZAxis, "-X");
        g->addWidget(new QLabel("R-axis", tsLatheAxis), 1, 0);
        g->addWidget(cbRAxis, 1, 1);
        g->addWidget(new QLabel("V-axis", tsLatheAxis), 2, 0);
        g->addWidget(cbVAxis, 2, 1);
        g->addWidget(new QLabel("Z-axis", tsLatheAxis), 3, 0);
        g->addWidget(cbZAxis, 3, 1);
        g->addWidget(new TAxisPicture(tsLatheAxis), 1, 2, 3, 1);
        g->addWidget(new QLabel("You can reverse V-axis output if the milling is mirrored", tsLatheAxis), 4, 0, 1, 3);
        chkReverseV = new QCheckBox("Reverse V", tsLatheAxis);
        chkReverseV->setObjectName("chkReverseV");
        g->addWidget(chkReverseV, 5, 0, 1, 3);
        g->setRowStretch(6, 1);
    }
    PageControl->addTab(tsLatheAxis, "Lathe Axis");

    // "Options": only carries the stored values through the dialog.
    tsOptions = new QWidget;
    {
        auto* v = new QVBoxLayout(tsOptions);
        chkCompact = new QCheckBox("Compact version", tsOptions);
        chkBlockNumbers = new QCheckBox("Include block numbers", tsOptions);
        chkIncremental = new QCheckBox("Incremental", tsOptions);
        // The two radio buttons share a parent, so Qt makes them exclude each other, and
        // FormToOptions needs to read only rbRadius.
        rbRadius = new QRadioButton("Radius output", tsOptions);
        rbDiameter = new QRadioButton("Diameter output", tsOptions);
        edChordError = new QLineEdit(tsOptions);
        // The element type is spelled out because the pointers are of different classes, from
        // which no common list type can be deduced.
        for (QWidget* w : std::initializer_list<QWidget*>{chkCompact, chkBlockNumbers, chkIncremental, rbRadius,
                                                          rbDiameter, edChordError})
            v->addWidget(w);
        v->addStretch(1);
    }
    PageControl->addTab(tsOptions, "Options");

    // "5 Axis ": its set-up has no dialog here.
    ts5Axis = new QWidget;
    {
        auto* v = new QVBoxLayout(ts5Axis);
        but5AxisSetup = new QPushButton("5 Axis setup", ts5Axis);
        butImport5Axis = new QPushButton("Import 5 Axis setup", ts5Axis);
        butExport5Axis = new QPushButton("Export 5 Axis setup", ts5Axis);
        for (QPushButton* b : {but5AxisSetup, butImport5Axis, butExport5Axis}) {
            b->setEnabled(false);
            v->addWidget(b);
        }
        v->addStretch(1);
    }
    PageControl->addTab(ts5Axis, "5 Axis ");

    butOK = new QPushButton("OK", this);
    butOK->setObjectName("butOK");
    butOK->setDefault(true);
    butOK->setToolTip("Post process again if milling path is calculated");
    butCancel = new QPushButton("Cancel", this);
    butCancel->setObjectName("butCancel");
    butHelp = new QPushButton("&Help", this);
    butHelp->setObjectName("butHelp");
    // Push buttons in a QDialog are auto-default: one that gets the focus would take over the
    // Enter key. With that switched off, Enter stays with OK.
    for (QPushButton* b : {butOK, butCancel, butHelp})
        b->setAutoDefault(false);
    butOK->setDefault(true);

    auto* strip = new QHBoxLayout;
    strip->addStretch(1);
    strip->addWidget(butOK);
    strip->addWidget(butCancel);
    strip->addWidget(butHelp);
    auto* main = new QVBoxLayout(this);
    main->addWidget(PageControl, 1);
    main->addLayout(strip);

    // toggled also fires when the code changes the state, not just on a click, so these handlers
    // can run during FormShow too.
    connect(cbRemark, &QCheckBox::toggled, this, [this] { cbRemarkClick(); });
    connect(chkPpExt, &QCheckBox::toggled, this, [this] { chkPpExtClick(); });
    connect(edRemarkBefore, &QLineEdit::textChanged, this, [this] { UpdateCommentPreview(); });
    connect(edRemarkAfter, &QLineEdit::textChanged, this, [this] { UpdateCommentPreview(); });
    connect(butOK, &QPushButton::clicked, this, [this] { butOKClick(); });
    // Cancel needs no undo: the records are untouched until OK, and the next show refills the
    // controls.
    connect(butCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(butHelp, &QPushButton::clicked, this, [this] { butHelpClick(); });
    // Out of the page control from the start, so that the dialog is sized for the tabs shown.
    HidePages();
}

void TfrmPost::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A spontaneous event comes from the window system, for instance when the window is restored
    // after being minimised. Refilling then would wipe out what the user has typed.
    if (!event->spontaneous())
        FormShow();
}

void TfrmPost::FormShow()
{
    const T_MACHINE& m = MachineDef;
    // A set negateR wins over the letter: the list shows "-Y" whatever rLetter holds, and OK then
    // stores 'Y'. Otherwise 'C' selects item 2. The Z list works alike with "-X".
    cbRAxis->setCurrentIndex(m.negateR ? NegativeItem : LetterIndex(m.rLetter));
    cbVAxis->setCurrentIndex(LetterIndex(m.vLetter));
    cbZAxis->setCurrentIndex(m.negateZ ? NegativeItem : LetterIndex(m.latheZLetter));
    chkReverseV->setChecked(m.reverseV != 0);

    const T_PPOPTIONS& o = PostOptions;
    cbRemark->setChecked(o.askComment != 0);
    edRemarkBefore->setText(QString::fromStdString(FieldText(o.commentPrefix)));
    edRemarkAfter->setText(QString::fromStdString(FieldText(o.commentSuffix)));
    UpdateCommentPreview();
    // setChecked sends toggled only when the state changes. On the first show the box is still
    // unchecked, so with askComment 0 no signal comes and the edits would stay enabled without
    // this direct call. The extension box below is handled the same way.
    cbRemarkClick();

    const std::string ext = FieldText(o.extension);
    edPpExt->setText(QString::fromStdString(ext));
    // The record has no switch for the extension: an empty text is what stands for "none", so the
    // box is derived from it.
    chkPpExt->setChecked(!ext.empty());
    chkPpExtClick();

    // Two decimals are for display only. On OK the text is cut to a whole number, so a stored 1.5
    // comes back as 1.
    edDurationFactor->setText(QString::fromStdString(DoubleToText(RoundDecimals(o.durationFactor, 2))));

    chkCompact->setChecked(o.compact != 0);
    chkBlockNumbers->setChecked(o.blockNumbers != 0);
    // Unchecking the checked button of an exclusive pair has no effect in Qt, so both calls are
    // needed: the one that passes true moves the mark.
    rbRadius->setChecked(o.radiusOutput != 0);
    rbDiameter->setChecked(o.radiusOutput == 0);
    chkIncremental->setChecked(o.incremental != 0);
    edChordError->setText(QString::fromStdString(DoubleToText(RoundLengthFine(o.maxChordError))));

    HidePages();
    PageControl->setCurrentIndex(0);
}

// Called from the constructor and again on every FormShow. removeTab does not delete the page, so
// its controls stay valid and go on carrying their values.
void TfrmPost::HidePages()
{
    for (QWidget* page : {ts5Axis, tsOptions}) {
        // Looked up afresh for each page, since removing a tab shifts those behind it; -1 means
        // the page is already out.
        const int i = PageControl->indexOf(page);
        if (i >= 0)
            PageControl->removeTab(i);
        page->hide();
    }
}

// Only the enabled state changes. The delimiters keep their text and are stored on OK even while
// the box is off.
void TfrmPost::cbRemarkClick()
{
    const bool on = cbRemark->isChecked();
    for (QWidget* w : std::initializer_list<QWidget*>{lblBefore, edRemarkBefore, lblAfter, edRemarkAfter})
        w->setEnabled(on);
}

// Unlike the delimiters, a disabled extension is not kept: with the box off, FormToOptions stores
// an empty one.
void TfrmPost::chkPpExtClick()
{
    const bool on = chkPpExt->isChecked();
    lblPpExt->setEnabled(on);
    edPpExt->setEnabled(on);
}

void TfrmPost::UpdateCommentPreview()
{
    // Shows the edits as typed, before FormToOptions cuts them to the field width. With "(" and
    // ")" it reads "(This is a comment)".
    lblPreview->setText(edRemarkBefore->text() + "This is a comment" + edRemarkAfter->text());
}

// Writes straight into the global records, with no check afterwards; each conversion has to yield
// a value that CheckPostOptions accepts. Fields without a control, such as blockStep and the last
// comment, keep what they held.
void TfrmPost::FormToOptions()
{
    T_MACHINE& m = MachineDef;
    // A list with nothing selected gives -1, which the lines below treat as item 0, the letter A.
    const int r = cbRAxis->currentIndex(), v = cbVAxis->currentIndex(), z = cbZAxis->currentIndex();
    m.negateR = r == NegativeItem ? 1 : 0;
    // Item 2 gives 'C'. Item 26 lies past 'Z', so it must be caught before the addition and is
    // stored as 'Y' with negateR set.
    m.rLetter = r == NegativeItem ? 'Y' : static_cast<char>('A' + (r < 0 ? 0 : r));
    m.vLetter = static_cast<char>('A' + (v < 0 ? 0 : v));
    m.negateZ = z == NegativeItem ? 1 : 0;
    m.latheZLetter = z == NegativeItem ? 'X' : static_cast<char>('A' + (z < 0 ? 0 : z));
    m.reverseV = chkReverseV->isChecked() ? 1 : 0;

    T_PPOPTIONS& o = PostOptions;
    o.askComment = cbRemark->isChecked() ? 1 : 0;
    SetField(o.commentPrefix, DelimiterText(edRemarkBefore));
    SetField(o.commentSuffix, DelimiterText(edRemarkAfter));
    // Goes through the cleaning first and SetField second; an unchecked box stores the empty text
    // that FormShow reads as "no extension".
    SetField(o.extension, chkPpExt->isChecked() ? CleanExtensionText(edPpExt->text().toStdString()) : std::string());
    o.durationFactor = DurationFactorFromText(edDurationFactor->text().toStdString());

    o.blockNumbers = chkBlockNumbers->isChecked() ? 1 : 0;
    o.compact = chkCompact->isChecked() ? 1 : 0;
    o.radiusOutput = rbRadius->isChecked() ? 1 : 0;
    o.incremental = chkIncremental->isChecked() ? 1 : 0;
    const double chord = ToMillimetres(TextToDouble(edChordError->text().toStdString()));
    // Zero, negative and non-finite values fall back to 0.1, the same figure SetDefaultPostOptions
    // uses.
    o.maxChordError = std::isfinite(chord) && chord > 0 ? chord : 0.1;
}

void TfrmPost::butOKClick()
{
    // Stored before the tool path is looked at, so the settings are already in the records when
    // the post processor runs, and they are kept even if it does not.
    FormToOptions();
    IMainWindowServices* main = MainServices();
    if (main && IsToolPathPresent()) {
        std::string file;
        // A non-zero result skips the writing, but the dialog still closes with OK. The same holds
        // when there are no main window services or no tool path.
        if (!main->AskCncOutputFile(file))
            main->RunPostProcessor(file, 0);
    }
    accept();
}

void TfrmPost::butHelpClick()
{
    // The folder name is appended without a separator, so ProgramFolder has to end with one. The
    // temporary string lives until the call returns, which keeps the pointer valid during it.
    OpenHelpFile("PostProcessor.htm", (ProgramFolder() + "Html Files").c_str());
}
