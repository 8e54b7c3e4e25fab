// Translation: the line table of the walk, the editor (Save, Load, Make),
// the built-in translation applied at start-up, and damaged translations.
#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QStyleOptionButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <QTreeView>
#include <memory>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "app/main_window.h"
#include "core/text/messages.h"
#include "core/text/own_texts.h"
#include "core/text/translation_text.h"
#include "translation/translation_editor.h"
#include "translation/translation_room.h"
#include "ui/dialogs.h"
#include "ui/links.h"
#include "ui/reading_order.h"

using namespace zendril;

namespace {

// A program image of odd length: only the trailer's offset locates the text.
const QByteArray kImage = QByteArray(
                              "\x7f"
                              "ELF program image, odd length") +
                          QByteArray(4001, 'p');

// Turns lines into the bytes of a translation text with the program's own encoder. Tests that
// compare against it therefore prove agreement with the encoder, not the byte format itself;
// saveThenLoadGivesBackEveryField checks the leading and closing bytes on its own.
QByteArray Encode(const QStringList& lines) {
    std::vector<std::string> texts;
    for (const QString& line : lines) texts.push_back(line.toStdString());
    const std::string bytes = EncodeTranslationText(texts);
    return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// Builds the block that closes a translated program: the offset at which the text begins, and the
// signature. A test may pass an offset that does not fit the file to see how the reader takes it.
QByteArray Trailer(quint32 offset) {
    uint8_t bytes[TranslationTrailer::kSize];
    TranslationTrailer{offset, TranslationTrailer::kSignature}.ToBytes(bytes);
    return QByteArray(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

// A file that cannot be opened gives the same empty array as an empty file, so compare the result
// with expected content instead of testing only for emptiness.
QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Replaces whatever the file held. A short write counts as failure, because the number of bytes
// written is compared with the number asked for. No execute permission is set here, which the
// tests of Make rely on.
bool WriteAll(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The room is looked up by its object name among the window's children, so it belongs to the
// window and the pointer must not outlive it.
TranslationRoom* RoomOf(TZendril2MainForm& w) {
    return w.findChild<TranslationRoom*>(QStringLiteral("TranslationRoom"));
}

// Every line of a translation marks its line number, so a text on the wrong
// control shows at once: line i becomes "ت<i> " and the English text.
QStringList MarkedTranslation(const QStringList& english) {
    QStringList lines = english;
    lines[0] = QStringLiteral("فارسی");
    // Letters outside ASCII before the @ let the credit link test see whether the address reaches
    // the mailto URL whole.
    lines[1] = QStringLiteral("مترجم@example.org");
    // -1 switches right to left on, so a marked translation also turns the reading order of the
    // windows it is applied to.
    lines[2] = QStringLiteral("-1");
    for (int i = 3; i < lines.size(); ++i) lines[i] = QStringLiteral("ت%1 ").arg(i) + lines[i];
    return lines;
}

// The expected text for one marked line. It must build the same prefix as MarkedTranslation, or
// the comparisons fail although the program is right.
QString Marked(int line, const QString& english) {
    return QStringLiteral("ت%1 ").arg(line) + english;
}

// Asks Qt's accessibility layer for the name, the way a screen reader would get it. A control
// without an accessible interface gives an empty string, which fails a comparison with a label
// text.
QString AccessibleName(QWidget* widget) {
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
    return face ? face->text(QAccessible::Name) : QString();
}

}  // namespace

// Qt Test runs initTestCase once, then init and cleanup around every test function and around
// every row of its _data function. A test usually builds a window, reaches the editor through
// RoomOf, queues answers for the dialogs it will cause, calls the click handlers directly, and
// then checks the files written and the dialogs recorded. Message texts and own texts are shared
// by the whole process, so they outlive a window and have to be reset between tests.
class TestTranslation : public QObject {
    Q_OBJECT

  private:
    // Lives as long as the test object and takes the place of the user's configuration folder, so
    // personal settings cannot change a result.
    QTemporaryDir config_;
    // Replaced in init, so each test and each data row starts with an empty folder and may reuse
    // simple names such as "in.txt".
    std::unique_ptr<QTemporaryDir> files_;

    // Valid only after init has made the folder; initTestCase runs too early to call it.
    QString Path(const QString& name) const { return files_->filePath(name); }

    // How Qt itself draws a text "<latin> <persian>" whose paragraph reads
    // right to left: the same control standing alone, left to right, with
    // its text led by a right-to-left mark (a label), or with the two runs
    // in the visual order of a right-to-left paragraph (a check box). align
    // is the alignment the text must show.
    static QImage RightToLeftDrawing(QWidget* control, const QString& latin, const QString& persian,
                                     Qt::Alignment align) {
        std::unique_ptr<QWidget> like;
        // The mark is the first strongly directional character, so the paragraph reads right to
        // left even though the visible text starts with Latin letters.
        const QString marked = QChar(0x200F) + latin + QLatin1Char(' ') + persian;
        if (auto* check = qobject_cast<QCheckBox*>(control)) {
            // In a left-to-right drawing, Persian followed by Latin puts the Latin run on the
            // right, which is where a right-to-left paragraph that begins with it would show it.
            auto* box = new QCheckBox(persian + QLatin1Char(' ') + latin);
            box->setChecked(check->isChecked());
            like.reset(box);
        } else {
            auto* label = new QLabel(marked);
            // Plain text keeps Qt from guessing at markup, so both labels are laid out by the same
            // rules.
            label->setTextFormat(Qt::PlainText);
            label->setWordWrap(qobject_cast<QLabel*>(control)->wordWrap());
            label->setAlignment(align);
            like.reset(label);
        }
        // The reference control itself stays left to right, so the check box indicator remains on
        // the left and the given alignment is not mirrored.
        like->setLayoutDirection(Qt::LeftToRight);
        // Font, palette, enabled state and size all change the pixels, so they are copied before
        // the control is grabbed. Leaving one out would make the comparison fail for a reason that
        // has nothing to do with direction.
        like->setFont(control->font());
        like->setPalette(control->palette());
        like->setEnabled(control->isEnabled());
        like->resize(control->size());
        return Pixels(like->grab());
    }

    // One fixed format without alpha makes QImage's == compare visible colours only, however each
    // pixmap was stored.
    static QImage Pixels(const QPixmap& grabbed) {
        return grabbed.toImage().convertToFormat(QImage::Format_RGB32);
    }

    // The keyboard on the grid's row, with its cell open for typing or not.
    // Every cell opens as it becomes current; Escape closes it again.
    static void FocusGridCell(QTableWidget* grid, int row, bool open) {
        grid->setFocus();
        grid->setCurrentCell(row, 0);
        // Making a cell current opens it only when the current cell changes. If the row was
        // current already, nothing opens and the cell is opened by hand.
        if (!qobject_cast<QLineEdit*>(QApplication::focusWidget()))
            grid->editItem(grid->item(row, 0));
        QTRY_VERIFY(qobject_cast<QLineEdit*>(QApplication::focusWidget()));
        if (!open) {
            // Escape goes to the cell's line edit, not to the grid. Waiting for the focus to
            // return matters, because a key sent too early would still reach the closing edit.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            QTRY_COMPARE(QApplication::focusWidget(), grid);
        }
    }

    // The English translation text of a fresh window, as its editor writes it.
    QStringList EnglishLines() {
        // Call this before ApplyBuiltInTranslation within a test. The window is new, but the
        // message and own texts it reads are shared by the process and would already be
        // translated.
        TZendril2MainForm w;
        // FormShow fills the grid that TranslationLines reads; calling it directly gives the rows
        // without putting a window on the screen.
        RoomOf(w)->Editor()->FormShow();
        return RoomOf(w)->Editor()->TranslationLines();
    }

    // A program file: the image with the text and a trailer behind it.
    QString Program(const QString& name, const QByteArray& text,
                    std::optional<quint32> offset = {}) {
        // By default the trailer points just behind the image, where the text starts. Passing an
        // offset leaves the text in place and makes only the trailer wrong.
        const QString path = Path(name);
        WriteAll(path, kImage + text + Trailer(offset.value_or(quint32(kImage.size()))));
        return path;
    }

  private slots:
    void initTestCase() {
        QVERIFY(config_.isValid());
        // Must be set before the first window is built, since settings are looked up below this
        // folder. A variable left over in the caller's environment is removed for the same reason.
        qputenv("XDG_CONFIG_HOME", config_.path().toUtf8());
        qunsetenv("ZENDRIL_SITE");
    }

    void init() {
        // Assigning a new folder destroys the former one, and QTemporaryDir deletes its files with
        // it.
        files_ = std::make_unique<QTemporaryDir>();
        QVERIFY(files_->isValid());
        // Both sets of texts go back to the built-in English, in case something before this test
        // left a translation applied.
        ResetMessageTexts();
        ResetOwnTexts();
        MessageDialogTestHook::Clear();
        // No test may wait on a dialog; what was shown is still recorded.
        MessageDialogTestHook::SetDefaultAnswer(result::OK);
        FileDialogTestHook::Clear();
        // From here on links are recorded in Opened() and can be counted, so a click on a mail
        // link does not start a mail program.
        UrlOpenTestHook::Start();
    }

    // Puts the shared texts and the dialog hooks back even when a test stopped at a failed check,
    // because Qt Test calls cleanup in that case too.
    void cleanup() {
        ResetMessageTexts();
        ResetOwnTexts();
        MessageDialogTestHook::Clear();
        FileDialogTestHook::Clear();
        UrlOpenTestHook::Stop();
    }

    // Pins the order of the translatable texts. A translation file holds no names, only positions,
    // so moving one entry would put every later line of existing translations on the wrong
    // control.
    void walkGivesTheLineTable() {
        TZendril2MainForm w;
        const std::vector<TranslationEntry>& entries = RoomOf(w)->Entries();
        // Line 4 onwards; an empty text is one the control holds (long
        // explanations, the author credit from the settings).
        struct Line {
            const char* name;
            const char* text;
        };
        const std::vector<Line> table = {
            {"MNmeLbl", ""},
            {"YearLbl", "October 2012"},
            {"FreeLbl", "Freeware"},
            {"SSrcLbl", "Source File:"},
            {"SDstLbl", "Destination File:"},
            {"SSzeLbl", "File Size:"},
            {"SPrtLbl", "Part Size:"},
            {"SRmnLbl", "Remaining Size:"},
            {"SPrtSav.hint", "Click to add/remove items."},
            {"SSrcBrw", "Browse..."},
            {"SPrtAdd", "Add"},
            {"SPrtAdA", "Add All"},
            {"SPrtMUp.hint", "Move Up"},
            {"SPrtMDn.hint", "Move Down"},
            {"SPrtDel.hint", "Delete"},
            {"SBtnSel", "Split Selected"},
            {"SBtnAll", "Split All"},
            {"SOvwChk", "Overwrite Existing Files"},
            {"SBtnCnc", "Cancel"},
            {"SVerChk", "Verify Files While Merging"},
            {"MDscLbl",
             "This is a tool for splitting files into smaller parts, and merging the parts later."},
            {"MInsLbl", ""},
            {"MTrsLbl", ""},
            {"MInsBtn", "Install"},
            {"MUInBtn", "Uninstall"},
            {"MIFMBtn", "Install (only for me)"},
            {"MUFMBtn", "Uninstall (only for me)"},
            {"MExtBtn", "Associate ZDP Extension"},
            {"MHlpBtn", "Online Help"},
            {"MTrsBtn", "Make a Translation"},
            {"MDwdBtn", "Download another Translation"},
            {"SpltBtn", "Split"},
            {"MergBtn", "Merge"},
            {"BackBtn", "Back"},
            {"SPrtLst.0", "Ext."},
            {"SPrtLst.1", "Size"},
            {"SPrtLst.2", "Status"},
            {"SSrcDlg", "File to Split"},
            {"SDstDlg", "Part Files"},
            {"MDstDlg", "Merge to..."},
            {"MPrtDlg", "Missing Part"}};
        // 41 controls, columns and dialog titles, then 63 messages, then 8 texts of the editor: 41
        // + 63 + 8 = 112. With the four lines before them they make the 116 lines of a
        // translation.
        QCOMPARE(entries.size(), size_t(112));
        for (size_t i = 0; i < table.size(); ++i) {
            QCOMPARE(entries[i].name, QLatin1String(table[i].name));
            // An empty expected text means the wording is not compared here; it is enough that the
            // entry holds something worth translating.
            if (*table[i].text)
                QCOMPARE(entries[i].get(), QString::fromUtf8(table[i].text));
            else
                QVERIFY(IsTranslatable(entries[i].get().toStdString()));
        }
        for (int m = 0; m < kMessageCount; ++m) {
            const TranslationEntry& entry = entries[table.size() + size_t(m)];
            QCOMPARE(entry.name, QStringLiteral("msg.%1").arg(m));
            QCOMPARE(entry.get(), QString::fromUtf8(BuiltInMessageTexts()[size_t(m)]));
        }
        const std::vector<Line> editor = {
            {"TLngLbl", "Language:"},
            {"TEmlLbl", "Your E-Mail Address:"},
            {"TRTLChk", "Right to Left Alignment"},
            {"TInfLbl", "To make a translation, translate following texts:"},
            {"TSndLbl", ""},
            {"TLodBtn", "Load"},
            {"TSavBtn", "Save"},
            {"TMakBtn", "Make"}};
        for (size_t i = 0; i < editor.size(); ++i) {
            const TranslationEntry& entry = entries[table.size() + kMessageCount + i];
            QCOMPARE(entry.name, QLatin1String(editor[i].name));
            if (*editor[i].text)
                QCOMPARE(entry.get(), QLatin1String(editor[i].text));
        }
        QCOMPARE(entries[0].get(), w.Form().MNmeLbl->text());
        // Entry 108 is 41 + 63 + 4, the editor's TSndLbl. Its text must carry the author's address
        // taken from the settings.
        QVERIFY(entries[108].get().contains(ReadLinkSettings().authorMail));
    }

    void editorWindowAndGrid() {
        TZendril2MainForm w;
        TZendril2TranslationForm* editor = RoomOf(w)->Editor();
        const TranslationForm& f = editor->Form();
        QCOMPARE(editor->objectName(), QStringLiteral("Zendril2TranslationForm"));
        QCOMPARE(editor->windowTitle(), QStringLiteral("Make a Translation"));
        QCOMPARE(editor->size(), QSize(473, 361));
        QCOMPARE(editor->minimumSize(), QSize(400, 300));
        QCOMPARE(f.TLngTxt->text(), QStringLiteral("English"));
        QCOMPARE(f.TEmlTxt->text(), QStringLiteral("Your E-Mail Address"));
        QCOMPARE(AccessibleName(f.TLngTxt), QStringLiteral("Language:"));
        QCOMPARE(AccessibleName(f.TEmlTxt), QStringLiteral("Your E-Mail Address:"));
        QCOMPARE(f.TNTCLst->count(), 21);
        // isVisibleTo asks whether the list would show if the editor did. The editor is still
        // hidden here, so isVisible would be false for every control and prove nothing.
        QVERIFY(!f.TNTCLst->isVisibleTo(editor));
        QCOMPARE(f.TLodDlg.title, QStringLiteral("Load"));
        QCOMPARE(f.TSavDlg.filter, QStringLiteral("Text Files (*.txt)|*.txt"));

        // Shown by MTrsBtn, modally; showing again keeps one set of rows
        // and what was typed.
        QVERIFY(w.Form().MTrsBtn->isEnabled());
        QVERIFY(w.Form().MEngBtn->isEnabled());
        w.Form().MTrsBtn->click();
        QVERIFY(editor->isVisible());
        QCOMPARE(editor->windowModality(), Qt::ApplicationModal);
        // The 113 rows of the line table, one per own text, the empty row.
        QCOMPARE(f.TStrGrd->rowCount(), 114 + own::Count);
        QCOMPARE(f.TStrGrd->item(0, 0)->text(), QStringLiteral("Translated by Your Name"));
        QCOMPARE(f.TStrGrd->item(1, 0)->text(), w.Form().MNmeLbl->text());
        QCOMPARE(f.TStrGrd->item(112, 0)->text(), QStringLiteral("Make"));
        QCOMPARE(f.TStrGrd->item(113, 0)->text(), QString::fromUtf8(BuiltInOwnTexts()[0]));
        // The closing empty row stands for no line of the translation, so it must not accept
        // typing that would then be lost.
        QVERIFY(!(f.TStrGrd->item(113 + own::Count, 0)->flags() & Qt::ItemIsEditable));
        QCOMPARE(f.TStrGrd->columnWidth(0), f.TStrGrd->width() - 30);
        // Text typed into a cell must survive hiding and showing, so the second show may neither
        // refill the rows nor append another set.
        f.TStrGrd->item(5, 0)->setText(QStringLiteral("typed"));
        editor->hide();
        editor->show();
        QCOMPARE(f.TStrGrd->rowCount(), 114 + own::Count);
        QCOMPARE(f.TStrGrd->item(5, 0)->text(), QStringLiteral("typed"));
        // Three header lines, 113 fixed rows and one line per own text; the empty last row is not
        // written.
        QCOMPARE(editor->TranslationLines().size(), 116 + own::Count);
        editor->hide();
    }

    // Takes one editor's content through a file into the editor of a second window. Fields that
    // are saved but not loaded, or loaded into the wrong row, show up in the comparison of all
    // lines.
    void saveThenLoadGivesBackEveryField() {
        TZendril2MainForm w;
        TZendril2TranslationForm* editor = RoomOf(w)->Editor();
        TranslationForm& f = editor->Form();
        editor->FormShow();
        const QStringList written = MarkedTranslation(editor->TranslationLines());
        f.TLngTxt->setText(written[0]);
        f.TEmlTxt->setText(written[1]);
        f.TRTLChk->setChecked(true);
        for (int row = 0; row < 113; ++row) f.TStrGrd->item(row, 0)->setText(written[row + 3]);
        f.TStrGrd->item(7, 0)->setText(QString());  // an emptied cell stays an empty line
        // The emoji lies outside the basic plane and takes two UTF-16 units, so this cell also
        // tests surrogate pairs.
        f.TStrGrd->item(8, 0)->setText(QStringLiteral("日本語 😀 Ελληνικά"));
        const QStringList expected = editor->TranslationLines();

        FileDialogTestHook::SetNextAnswer(Path("fa"));
        editor->TSavBtnClick();
        const QByteArray bytes = ReadAll(Path("fa.txt"));
        // The byte order mark of little-endian UTF-16, and below it a carriage return and line
        // feed of two bytes each, closing the last line as well.
        QVERIFY(bytes.startsWith("\xFF\xFE"));
        QVERIFY(bytes.endsWith(QByteArray("\r\0\n\0", 4)));
        QCOMPARE(bytes, Encode(expected));

        // A second window with English texts, so what it shows after loading can only have come
        // from the file.
        TZendril2MainForm other;
        TZendril2TranslationForm* fresh = RoomOf(other)->Editor();
        fresh->FormShow();
        FileDialogTestHook::SetNextAnswer(Path("fa.txt"));
        fresh->TLodBtnClick();
        // Loading succeeds without a word; a recorded message here would be an error report.
        QVERIFY(MessageDialogTestHook::Shown().empty());
        QCOMPARE(fresh->TranslationLines(), expected);
        QVERIFY(fresh->Form().TRTLChk->isChecked());
        // Load changes only the editor.
        QCOMPARE(ReadingOrderOf(&other), ReadingOrder::LeftToRight);
        // Message texts are shared by the process, so this would catch a Load that applied the
        // translation instead of only showing it in the editor.
        QCOMPARE(QString::fromStdString(MessageText(0)), QStringLiteral("Done"));
    }

    void saveNamesAndQuestions_data() {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("written");
        QTest::newRow("no extension") << "fr"
                                      << "fr.txt";
        QTest::newRow("other extension") << "fr.lang"
                                         << "fr.txt";
        // Only the last extension is replaced: "fr.v2.doc" becomes "fr.v2.txt", and the part
        // before it stays.
        QTest::newRow("two dots") << "fr.v2.doc"
                                  << "fr.v2.txt";
    }

    void saveNamesAndQuestions() {
        QFETCH(QString, chosen);
        QFETCH(QString, written);
        TZendril2MainForm w;
        TZendril2TranslationForm* editor = RoomOf(w)->Editor();
        FileDialogTestHook::SetNextAnswer(Path(chosen));
        editor->TSavBtnClick();
        QVERIFY(QFileInfo::exists(Path(written)));
        QCOMPARE(FileDialogTestHook::Shown().front().title, QStringLiteral("Save"));

        // No to the replace question reopens the dialog; Cancel there writes
        // nothing.
        QVERIFY(WriteAll(Path(written), "keep"));
        // The answers are used in order. The first names the existing file, and the empty string
        // is a cancelled dialog, which ends the loop after No.
        FileDialogTestHook::SetNextAnswers({Path(chosen), QString()});
        MessageDialogTestHook::SetNextAnswer(result::No);
        editor->TSavBtnClick();
        QCOMPARE(ReadAll(Path(written)), QByteArray("keep"));
        // The record runs through the whole test: one dialog for the first save and two for the
        // second.
        QCOMPARE(FileDialogTestHook::Shown().size(), size_t(3));
        // The first save found no file of that name and asked nothing, so the first recorded
        // message is the replace question. It names the path with its final extension, not the one
        // that was chosen.
        const RecordedDialog& question = MessageDialogTestHook::Shown().front();
        QCOMPARE(question.text,
                 "\"" + Path(written) + "\" already exists.\rDo you want to replace it?");
        QCOMPARE(question.type, DialogType::Warning);
        QCOMPARE(question.buttons, buttons::YesNo);

        // Yes replaces it.
        FileDialogTestHook::SetNextAnswer(Path(chosen));
        MessageDialogTestHook::SetNextAnswer(result::Yes);
        editor->TSavBtnClick();
        // The byte order mark in place of "keep" shows that the file was really rewritten.
        QVERIFY(ReadAll(Path(written)).startsWith("\xFF\xFE"));
    }

    void loadAcceptsAnyLineEndAndExtraLines_data() {
        QTest::addColumn<QString>("shape");
        QTest::newRow("no final line end") << "open";
        QTest::newRow("more lines") << "more";
        QTest::newRow("LF only") << "lf";
    }

    // Loads texts that differ in form from what Save writes. Each must give the same lines as the
    // regular form, with the flag in its usual spelling and nothing kept from lines beyond the
    // known ones.
    void loadAcceptsAnyLineEndAndExtraLines() {
        QFETCH(QString, shape);
        TZendril2MainForm w;
        TZendril2TranslationForm* editor = RoomOf(w)->Editor();
        editor->FormShow();
        QStringList lines = MarkedTranslation(editor->TranslationLines());
        // The word form of the flag is accepted on input. The editor keeps only a check box state,
        // so it comes back as "0", which is why the expected lines are changed before the
        // comparison.
        lines[2] = QStringLiteral("False");
        QByteArray text = Encode(shape == "more" ? lines + QStringList{"extra", "lines"} : lines);
        if (shape == "open")
            text.chop(4);
        if (shape == "lf")
            text.replace(QByteArray("\r\0\n\0", 4), QByteArray("\n\0", 2));
        QVERIFY(WriteAll(Path("in.txt"), text));
        FileDialogTestHook::SetNextAnswer(Path("in.txt"));
        editor->TLodBtnClick();
        QVERIFY(MessageDialogTestHook::Shown().empty());
        lines[2] = QStringLiteral("0");
        QCOMPARE(editor->TranslationLines(), lines);
    }

    void loadRefusesAShortFileOrABadFlagAndChangesNothing_data() {
        QTest::addColumn<int>("keep");  // lines kept of the 116
        QTest::addColumn<QString>("flag");
        QTest::addColumn<QString>("message");
        // Messages count lines from 1, while the list counts from 0. With 115 lines the last index
        // is 114, so the missing line is number 116.
        QTest::newRow("one line short") << 115 << "-1"
                                        << "line 116 is missing";
        QTest::newRow("header only") << 3 << "0"
                                     << "line 4 is missing";
        // Only two lines are written, so the flag in this row never reaches the file and its value
        // does not matter.
        QTest::newRow("no flag line") << 2 << ""
                                      << "line 3 is missing";
        QTest::newRow("bad flag") << 116 << "yes"
                                  << "line 3: the right-to-left flag";
        // Both faults are present here, and the flag is the one reported, so it is checked before
        // the number of lines.
        QTest::newRow("bad flag, short") << 40 << "2x"
                                         << "line 3: the right-to-left flag";
    }

    void loadRefusesAShortFileOrABadFlagAndChangesNothing() {
        QFETCH(int, keep);
        QFETCH(QString, flag);
        QFETCH(QString, message);
        TZendril2MainForm w;
        TZendril2TranslationForm* editor = RoomOf(w)->Editor();
        editor->FormShow();
        // Taken before loading and compared at the end. The marked lines in the file differ from
        // it almost everywhere, so a partial load would be seen.
        const QStringList before = editor->TranslationLines();
        QStringList lines = MarkedTranslation(before);
        lines[2] = flag;
        QVERIFY(WriteAll(Path("bad.txt"), Encode(lines.mid(0, keep))));
        FileDialogTestHook::SetNextAnswer(Path("bad.txt"));
        editor->TLodBtnClick();
        QCOMPARE(MessageDialogTestHook::Shown().size(), size_t(1));
        const RecordedDialog& shown = MessageDialogTestHook::Shown().front();
        QCOMPARE(shown.type, DialogType::Error);
        QVERIFY2(shown.text.contains(Path("bad.txt")) && shown.text.contains(message),
                 qPrintable(shown.text));
        QCOMPARE(editor->TranslationLines(), before);
    }

    // Follows a translation all the way: load it, make a translated copy, then let a new window
    // read the copy as its own program file and check where each line has landed.
    void makeThenStartTheCopy() {
        const QString program = Path("zendril");
        QVERIFY(WriteAll(program, kImage));
        QString made = Path("zendril-fa");
        {
            // The making window is destroyed at the end of this block, before the window that
            // plays the started copy is built.
            TZendril2MainForm w;
            TranslationRoom* room = RoomOf(w);
            // The image is copied from this path, so it has to be set before Make. Otherwise the
            // test's own executable would not be what the expected bytes describe.
            room->SetProgramPath(program);
            TZendril2TranslationForm* editor = room->Editor();
            editor->FormShow();
            const QStringList lines = MarkedTranslation(editor->TranslationLines());
            QVERIFY(WriteAll(Path("fa.txt"), Encode(lines)));
            // One queue serves both clicks: Load takes the first name and Make takes the second.
            FileDialogTestHook::SetNextAnswers({Path("fa.txt"), made});
            editor->TLodBtnClick();
            editor->TMakBtnClick();
            QVERIFY(MessageDialogTestHook::Shown().empty());
            QCOMPARE(FileDialogTestHook::Shown().back().filter,
                     QStringLiteral("Applications (*)|*"));
            const QByteArray bytes = ReadAll(made);
            // A made program is image, text and trailer with nothing between them. The trailer's
            // offset equals the image length, since that is where the text begins.
            QCOMPARE(bytes, kImage + Encode(lines) + Trailer(quint32(kImage.size())));
            // The source was written without execute permission, so Make must set it and cannot
            // merely copy the permissions.
            QVERIFY(QFileInfo(made).permissions() & QFile::ExeOwner);
            // The running program's texts do not change.
            QCOMPARE(w.Form().SpltBtn->text(), QStringLiteral("Split"));
        }

        TZendril2MainForm w;
        const MainForm& f = w.Form();
        TranslationRoom* room = RoomOf(w);
        room->SetProgramPath(made);
        // Reads the program file named just before, so SetProgramPath has to come first.
        room->ApplyBuiltInTranslation();
        const TranslationForm& e = room->Editor()->Form();
        QCOMPARE(f.YearLbl->text(), Marked(5, "October 2012"));
        QCOMPARE(f.SPrtSav->text(), QStringLiteral("*"));
        QCOMPARE(Hint(f.SPrtSav), Marked(12, "Click to add/remove items."));
        QCOMPARE(Hint(f.SPrtDel), Marked(18, "Delete"));
        QCOMPARE(f.BackBtn->text(), Marked(37, "Back"));
        QCOMPARE(QString::fromStdString(MessageText(0)), Marked(45, "Done"));
        QCOMPARE(QString::fromStdString(MessageText(62)),
                 Marked(107, "Do you want to download it now?"));
        QCOMPARE(e.TMakBtn->text(), Marked(115, "Make"));
        QCOMPARE(e.TLngTxt->text(), QStringLiteral("فارسی"));
        // The translator's address is used for the credit link, not put into the editor, where the
        // next translator is to type one.
        QCOMPARE(e.TEmlTxt->text(), QStringLiteral("Your E-Mail Address"));
        QVERIFY(e.TRTLChk->isChecked());
        for (QTreeView* list : {f.SPrtLst, f.MPrtLst})
            for (int column = 0; column < 3; ++column)
                QCOMPARE(list->model()->headerData(column, Qt::Horizontal).toString(),
                         Marked(38 + column, QStringList{"Ext.", "Size", "Status"}[column]));
        QCOMPARE(f.SSrcDlg.title, Marked(41, "File to Split"));
        QCOMPARE(f.MPrtDlg.title, Marked(44, "Missing Part"));
        // Twins and run-time texts follow the lines they copy.
        for (QPushButton* browse : {f.SDstBrw, f.MSrcBrw, f.MDstBrw})
            QCOMPARE(browse->text(), Marked(13, "Browse..."));
        QCOMPARE(f.MSrcLbl->text(), Marked(7, "Source File:"));
        QCOMPARE(f.MDstLbl->text(), Marked(8, "Destination File:"));
        QCOMPARE(f.MSzeLbl->text(), Marked(9, "File Size:"));
        for (QLabel* size : {f.SSzeVal, f.MSzeVal, f.SRmnVal})
            QCOMPARE(size->text(), Marked(61, "File not found"));
        for (QPushButton* pause : {f.SBtnPaR, f.MBtnPaR})
            QCOMPARE(pause->text(), Marked(58, "Pause"));
        QCOMPARE(f.MBtnAll->text(), Marked(36, "Merge"));
        QCOMPARE(f.MBtnCnc->text(), Marked(22, "Cancel"));
        QCOMPARE(room->Editor()->windowTitle(), Marked(33, "Make a Translation"));
        QCOMPARE(e.TLodDlg.title, Marked(113, "Load"));
        QCOMPARE(e.TSavDlg.title, Marked(114, "Save"));
        QCOMPARE(e.TMakDlg.title, Marked(114, "Save"));
        // Neither of these texts is in the line table, so both stay English in a translated
        // program.
        QCOMPARE(f.NameLbl->text(), QStringLiteral("Zendril 2.2"));
        QCOMPARE(f.MEngBtn->text(), QStringLiteral("Main English Translation"));
        QVERIFY(f.MEngBtn->isVisibleTo(&w));

        // Right to left, except the controls designed left to right; the
        // start panel, the grid and the editor's long labels also align
        // right.
        for (QWidget* rtl : std::initializer_list<QWidget*>{&w, f.MTNmLbl, f.SSrcLbl, f.SOvwChk,
                                                            room->Editor(), e.TRTLChk})
            QCOMPARE(ReadingOrderOf(rtl), ReadingOrder::RightToLeft);
        for (QWidget* aligned : std::initializer_list<QWidget*>{f.MainPanel, f.MDscLbl, e.TStrGrd,
                                                                e.TInfLbl, e.TSndLbl})
            QCOMPARE(ReadingOrderOf(aligned), ReadingOrder::RightToLeftAligned);
        for (QWidget* ltr : std::initializer_list<QWidget*>{
                 f.NameLbl, f.SiteLbl, f.SSzeVal, f.MSzeVal, f.SRmnVal, f.SPrtCmb, f.SSrcTxt,
                 f.SDstTxt, f.MSrcTxt, f.MDstTxt}) {
            // Both the widget's own direction and the program's reading order are checked, because
            // a control could keep one and still inherit the other from the mirrored window.
            QCOMPARE(ltr->layoutDirection(), Qt::LeftToRight);
            QCOMPARE(ReadingOrderOf(ltr), ReadingOrder::LeftToRight);
        }

        // The credit line mails the translator, the address kept whole.
        QCOMPARE(f.MTNmLbl->text(), Marked(3, "Translated by Your Name"));
        QCOMPARE(f.MTNmLbl->cursor().shape(), Qt::PointingHandCursor);
        // The address must not be repeated in a tooltip.
        QVERIFY(f.MTNmLbl->toolTip().isEmpty());
        QTest::mouseClick(f.MTNmLbl, Qt::LeftButton);
        QCOMPARE(UrlOpenTestHook::Opened().size(), size_t(1));
        QCOMPARE(UrlOpenTestHook::Opened()[0].scheme(), QStringLiteral("mailto"));
        QCOMPARE(UrlOpenTestHook::Opened()[0].path(), QStringLiteral("مترجم@example.org"));

        // The editor of the translated program starts from its texts.
        room->Editor()->FormShow();
        QCOMPARE(e.TStrGrd->item(0, 0)->text(), QStringLiteral("Translated by Your Name"));
        QCOMPARE(e.TStrGrd->item(4, 0)->text(), Marked(7, "Source File:"));
        QCOMPARE(e.TStrGrd->rowCount(), 114 + own::Count);
    }

    // The own texts follow the 116 lines as optional lines: a text from
    // before them (none), one that stops part-way, one with all, one with
    // more. What a text leaves out stays English; the 116 lines mean what
    // they always meant.
    void ownTextsAreOptionalLines_data() {
        // The number of own lines present in the text behind the fixed 116.
        QTest::addColumn<int>("carried");
        QTest::newRow("none") << 0;
        QTest::newRow("some") << 9;
        QTest::newRow("all") << int(own::Count);
        QTest::newRow("more than known") << int(own::Count) + 3;
    }

    void ownTextsAreOptionalLines() {
        QFETCH(int, carried);
        // Taken before the translation is applied further down, because from then on the shared
        // own texts are no longer English.
        const QStringList english = EnglishLines();
        QCOMPARE(english.size(), 116 + own::Count);
        for (int i = 0; i < own::Count; ++i)
            QCOMPARE(english[116 + i],
                     QString::fromStdString(OwnTextLine(BuiltInOwnTexts()[size_t(i)])));
        // A carriage return in an own text is written as \r.
        QVERIFY(english[116 + int(own::LinkNotOpened)].contains(QLatin1String("\\rYou can copy")));

        // Own lines are marked like the others, so an own text shown in English can be told from
        // one taken from the file.
        QStringList lines = MarkedTranslation(english);
        // Runs only when more lines are wanted than the program knows. In the last data row it
        // adds three, and they must be ignored.
        for (int i = own::Count; i < carried; ++i) lines << QStringLiteral("later %1").arg(i);
        lines = lines.mid(0, 116 + carried);
        const auto expectedOwn = [&](int i) {
            return i < carried ? Marked(116 + i, english[116 + i]) : english[116 + i];
        };

        // Load in the editor.
        {
            TZendril2MainForm w;
            TZendril2TranslationForm* editor = RoomOf(w)->Editor();
            editor->FormShow();
            QVERIFY(WriteAll(Path("in.txt"), Encode(lines)));
            FileDialogTestHook::SetNextAnswer(Path("in.txt"));
            editor->TLodBtnClick();
            QVERIFY(MessageDialogTestHook::Shown().empty());
            const QStringList loaded = editor->TranslationLines();
            QCOMPARE(loaded.mid(0, 116), lines.mid(0, 116));
            // The count stays at the known lines, whether the file had too few or too many.
            QCOMPARE(loaded.size(), 116 + own::Count);
            for (int i = 0; i < own::Count; ++i) QCOMPARE(loaded[116 + i], expectedOwn(i));
        }

        // Built into a program.
        TZendril2MainForm w;
        TranslationRoom* room = RoomOf(w);
        // The same lines go through the second reader, the one used at start-up, which must treat
        // absent and surplus lines as Load does.
        room->SetProgramPath(Program("p", Encode(lines)));
        room->ApplyBuiltInTranslation();
        QVERIFY(w.Form().MEngBtn->isVisibleTo(&w));
        QCOMPARE(QString::fromStdString(MessageText(62)),
                 Marked(107, "Do you want to download it now?"));
        QCOMPARE(room->Editor()->Form().TMakBtn->text(), Marked(115, "Make"));
        for (int i = 0; i < own::Count; ++i)
            QCOMPARE(QString::fromStdString(OwnText(i)),
                     QString::fromStdString(OwnTextFromLine(expectedOwn(i).toStdString())));
        // The check makes sense only if the file reaches this text. Its written \r must have
        // become a real carriage return again.
        if (carried > int(own::LinkNotOpened))
            QVERIFY(OwnText(own::LinkNotOpened).find(".\rYou can copy") != std::string::npos);
        // The editor of that program starts from its texts, own ones too.
        room->Editor()->FormShow();
        // Missing lines show in English here as well, so a translation saved from this editor
        // contains every known line, even when its source did not.
        const QStringList shown = room->Editor()->TranslationLines();
        for (int i = 0; i < own::Count; ++i) QCOMPARE(shown[116 + i], expectedOwn(i));
    }

    // A right-to-left copy reads right to left without a mirrored window:
    // texts that begin with a Latin word read right to left where their
    // control stands, aligned as designed (the start panel and the editor's
    // grid and long labels aligned right); lists keep their column order,
    // check boxes their side, progress bars their run.
    void rightToLeftCopyKeepsEveryPlace() {
        QStringList lines = MarkedTranslation(EnglishLines());
        const QString latin = QStringLiteral("Zendril 2.2");
        const QString persian = QStringLiteral("با موفقیت نصب شد");
        for (int line : {5, 7, 21, 24, 110, 111}) lines[line] = latin + ' ' + persian;
        TZendril2MainForm w;
        const MainForm& f = w.Form();
        TranslationRoom* room = RoomOf(w);
        room->SetProgramPath(Program("fa", Encode(lines)));
        room->ApplyBuiltInTranslation();
        const TranslationForm& e = room->Editor()->Form();
        w.Form().SpltBtn->click();

        for (QTreeView* list : {f.SPrtLst, f.MPrtLst}) {
            QHeaderView* header = list->header();
            QVERIFY(list->isLeftToRight() && header->isLeftToRight());
            QVERIFY(header->sectionViewportPosition(0) < header->sectionViewportPosition(1));
            QVERIFY(header->sectionViewportPosition(1) < header->sectionViewportPosition(2));
            // The point two pixels from the left edge belongs to column 0, so the columns have not
            // been mirrored.
            QCOMPARE(header->logicalIndexAt(2), 0);
        }
        // A bar that is left to right and not inverted fills from the left, as in the English
        // program.
        for (QProgressBar* bar : {f.SPrgrss, f.MPrgrss})
            QVERIFY(bar->isLeftToRight() && !bar->invertedAppearance());

        // A control and the alignment its text must show on the screen, whatever its layout
        // direction.
        struct Text {
            QWidget* control;
            Qt::Alignment shown;
        };
        // Without AlignAbsolute Qt swaps left and right in a right-to-left widget, and these flags
        // would then mean the opposite side.
        const Qt::Alignment left = Qt::AlignLeft | Qt::AlignAbsolute;
        const Qt::Alignment right = Qt::AlignRight | Qt::AlignAbsolute;
        const Text texts[] = {
            {f.YearLbl, right | Qt::AlignVCenter},
            {f.SSrcLbl, left | Qt::AlignVCenter},
            {f.SOvwChk, left},
            {f.MDscLbl, right | Qt::AlignTop},
            {e.TRTLChk, left},
            {e.TInfLbl, right | Qt::AlignVCenter},
        };
        for (const Text& text : texts) {
            // The caption must still begin with the Latin word itself, so the reading direction
            // may not be obtained by storing a mark in front of the text.
            QVERIFY(Caption(text.control).startsWith(latin));
            // Only the vertical part is compared as flags. Horizontally the same picture can come
            // from different flags, so the pixel comparison below decides.
            if (auto* label = qobject_cast<QLabel*>(text.control))
                QCOMPARE(label->alignment() & Qt::AlignVertical_Mask,
                         text.shown & Qt::AlignVertical_Mask);
            // The check box stays left of its text.
            if (auto* check = qobject_cast<QCheckBox*>(text.control)) {
                QStyleOptionButton option;
                option.initFrom(check);
                // The style reports where it draws the indicator; in the left quarter of the
                // control it cannot have moved behind the text.
                QVERIFY(check->style()
                            ->subElementRect(QStyle::SE_CheckBoxIndicator, &option, check)
                            .left() < check->width() / 4);
            }
            // Compares the drawing pixel by pixel, which covers the order of the runs and the side
            // they stand on at once. Both are grabbed in the same session with the same font and
            // size.
            QVERIFY2(Pixels(text.control->grab()) ==
                         RightToLeftDrawing(text.control, latin, persian, text.shown),
                     qPrintable(text.control->objectName()));
        }
        // Edit boxes read right to left and keep their alignment; the
        // grid aligns right as a whole.
        for (QLineEdit* edit : {e.TLngTxt, e.TEmlTxt}) {
            QVERIFY(edit->isRightToLeft());
            // visualAlignment works out which side the alignment really means under the box's
            // direction. A right-to-left box must still come out at the left.
            QCOMPARE(QStyle::visualAlignment(edit->layoutDirection(), edit->alignment()) &
                         (Qt::AlignLeft | Qt::AlignRight),
                     Qt::AlignLeft);
        }
        QVERIFY(e.TStrGrd->isRightToLeft());

        // A message dialog takes the start panel's order, aligned right.
        MessageDialogTestHook::Clear();
        bool rightToLeftBox = false;
        Qt::LayoutDirection textDirection = Qt::LayoutDirectionAuto;
        // The message dialog blocks until it is closed, so the check is queued first and runs
        // inside the dialog's event loop. It also presses OK, without which the test would not go
        // on.
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            rightToLeftBox = box->isRightToLeft();
            // This is the object name Qt gives the text label of a message box. If the label or
            // its document is not found, textDirection keeps its starting value and the comparison
            // at the end fails.
            if (auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label")))
                if (auto* document = label->findChild<QTextDocument*>())
                    textDirection = document->defaultTextOption().textDirection();
            box->button(QMessageBox::Ok)->click();
        });
        ShowMessageDialog(latin + ' ' + persian, DialogType::Information, buttons::OK);
        QVERIFY(rightToLeftBox);
        QCOMPARE(textDirection, Qt::RightToLeft);
    }

    // A program that already carries a translation must be cut back to its image before it is
    // copied or translated again; otherwise each round would add another text and trailer.
    void makeFromATranslatedProgram() {
        const QByteArray old = Encode(MarkedTranslation(EnglishLines()));
        const QString program = Program("translated", old);
        TZendril2MainForm w;
        TranslationRoom* room = RoomOf(w);
        room->SetProgramPath(program);
        room->ApplyBuiltInTranslation();
        room->Editor()->FormShow();
        QVERIFY(w.Form().MEngBtn->isVisibleTo(&w));

        // MEngBtn: the bare image, byte for byte.
        FileDialogTestHook::SetNextAnswer(Path("english"));
        w.Form().MEngBtn->click();
        // Text and trailer are both gone. The image has an odd length, so an image end rounded to
        // an even offset would be noticed.
        QCOMPARE(ReadAll(Path("english")), kImage);
        QVERIFY(QFileInfo(Path("english")).permissions() & QFile::ExeOwner);

        // Make: only the new translation behind the image.
        room->Editor()->Form().TLngTxt->setText(QStringLiteral("עברית"));
        FileDialogTestHook::SetNextAnswer(Path("hebrew"));
        room->Editor()->TMakBtnClick();
        const QByteArray made = ReadAll(Path("hebrew"));
        // The image is unchanged, so the new trailer holds the same offset as the old one. The
        // text is the editor's present content with the new language name.
        QCOMPARE(made,
                 kImage + room->Editor()->WriteTranslationText() + Trailer(quint32(kImage.size())));
        QVERIFY(!made.contains(old));
        QVERIFY(MessageDialogTestHook::Shown().empty());
    }

    void makeRefusesTheProgramAndReportsUnwritableTargets() {
        const QString program = Path("zendril");
        QVERIFY(WriteAll(program, kImage));
        TZendril2MainForm w;
        TranslationRoom* room = RoomOf(w);
        room->SetProgramPath(program);
        // Yes to every question makes sure that it is the refusal, and not an unanswered replace
        // question, that protects the program file.
        MessageDialogTestHook::SetDefaultAnswer(result::Yes);

        // The running program is never the target, even when replacing is
        // confirmed; the dialog opens again.
        FileDialogTestHook::SetNextAnswers({program, QString()});
        room->Editor()->TMakBtnClick();
        QCOMPARE(ReadAll(program), kImage);
        QCOMPARE(FileDialogTestHook::Shown().size(), size_t(2));
        QVERIFY(MessageDialogTestHook::Shown().back().text.contains("is the running program"));

        // A folder in the way, or a folder that does not exist: a message
        // with the reason, nothing under the name.
        QVERIFY(QDir().mkpath(Path("folder")));
        for (const QString& target : {Path("folder"), Path("missing/copy")}) {
            // Clearing starts the count afresh for each target, but it also removes the default
            // answer, which therefore has to be set again.
            MessageDialogTestHook::Clear();
            MessageDialogTestHook::SetDefaultAnswer(result::OK);
            FileDialogTestHook::SetNextAnswer(target);
            room->Editor()->TMakBtnClick();
            QCOMPARE(MessageDialogTestHook::Shown().size(), size_t(1));
            const RecordedDialog& shown = MessageDialogTestHook::Shown().front();
            QCOMPARE(shown.type, DialogType::Error);
            QVERIFY(shown.text.startsWith("Could not create file \"" + target + "\".\r"));
            // Longer than the fixed part means that a reason follows the line break. Its wording
            // comes from the system and is not compared.
            QVERIFY(shown.text.size() >
                    QString("Could not create file \"" + target + "\".\r").size());
        }
        QVERIFY(QFileInfo(Path("folder")).isDir());
        QVERIFY(!QFileInfo::exists(Path("missing")));
        // The program is the only listed file, so a failed attempt has left no half-written copy
        // behind.
        QCOMPARE(QDir(files_->path()).entryList(QDir::Files), QStringList{"zendril"});
    }

    void damagedTranslationsStartInEnglish_data() {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<bool>("applied");
        QTest::newRow("exactly the lines") << "" << true;
        QTest::newRow("more lines") << "more" << true;
        QTest::newRow("no trailer") << "none" << false;
        QTest::newRow("one line short") << "short" << false;
        QTest::newRow("odd region") << "odd" << false;
        QTest::newRow("offset past the end") << "past" << false;
        QTest::newRow("offset at the trailer") << "at" << false;
        QTest::newRow("bad flag") << "flag" << false;
        QTest::newRow("empty text") << "empty" << false;
    }

    // Start-up treats a translation as all or nothing. Each damaged program must look like one
    // without a translation, with no message text, caption or direction taken from it.
    void damagedTranslationsStartInEnglish() {
        QFETCH(QString, damage);
        QFETCH(bool, applied);
        QStringList lines = MarkedTranslation(EnglishLines());
        if (damage == "more")
            lines << "after"
                  << "the"
                  << "table";
        if (damage == "short")
            lines = lines.mid(0, 115);
        if (damage == "flag")
            lines[2] = QStringLiteral("maybe");
        QByteArray text = Encode(lines);
        // UTF-16 units take two bytes each, so a region of odd length cannot be a whole text.
        if (damage == "odd")
            text += 'x';
        // Only the byte order mark is left: a readable text that has no lines.
        if (damage == "empty")
            text = "\xFF\xFE";
        QString program;
        // The text itself is complete here. Without a trailer nothing says where it begins, so it
        // must not be found.
        if (damage == "none") {
            program = Path("plain");
            QVERIFY(WriteAll(program, kImage + text));
        } else if (damage == "past") {
            // The offset is far larger than the file, so the text would begin behind its end.
            program = Program("past", text, 0xFFFFFF00u);
        } else if (damage == "at") {
            // Image length plus text length is where the trailer begins, which leaves a region of
            // zero bytes for the text.
            program = Program("at", text, quint32(kImage.size() + text.size()));
        } else {
            program = Program("program", text);
        }

        TZendril2MainForm w;
        TranslationRoom* room = RoomOf(w);
        room->SetProgramPath(program);
        room->ApplyBuiltInTranslation();
        const MainForm& f = w.Form();
        // The button that makes an English copy is of use only in a translated program, so its
        // visibility tells whether the translation was applied.
        QCOMPARE(f.MEngBtn->isVisibleTo(&w), applied);
        QCOMPARE(f.SpltBtn->text(), applied ? Marked(35, "Split") : QStringLiteral("Split"));
        // Checks the shared message texts apart from the window, since they could be changed even
        // though the captions were left alone.
        QCOMPARE(QString::fromStdString(MessageText(0)), applied ? Marked(45, "Done") : "Done");
        QCOMPARE(ReadingOrderOf(&w),
                 applied ? ReadingOrder::RightToLeft : ReadingOrder::LeftToRight);
        if (!applied) {
            // An empty credit, the language name and the editor's title show that the header and
            // the editor's texts were left alone too.
            QVERIFY(f.MTNmLbl->text().isEmpty());
            QCOMPARE(room->Editor()->Form().TLngTxt->text(), QStringLiteral("English"));
            QCOMPARE(room->Editor()->windowTitle(), QStringLiteral("Make a Translation"));
        }
    }

    void flagLines_data() {
        QTest::addColumn<QString>("flag");
        QTest::addColumn<bool>("rightToLeft");
        QTest::newRow("0") << "0" << false;
        QTest::newRow("-1") << "-1" << true;
        // Any of the numbers tried here other than 0 means on, and the words count whatever their
        // case.
        QTest::newRow("1") << "1" << true;
        QTest::newRow("True") << "True" << true;
        QTest::newRow("true") << "true" << true;
        QTest::newRow("FALSE") << "FALSE" << false;
    }

    void flagLines() {
        QFETCH(QString, flag);
        QFETCH(bool, rightToLeft);
        QStringList lines = EnglishLines();
        lines[2] = flag;
        lines[1] = QString();  // no address: the credit line is no link
        // A credit of its own still shows as text when there is no address; it only loses the hand
        // cursor and the link.
        lines[3] = QStringLiteral("Credit");
        TZendril2MainForm w;
        TranslationRoom* room = RoomOf(w);
        room->SetProgramPath(Program("p", Encode(lines)));
        room->ApplyBuiltInTranslation();
        QCOMPARE(ReadingOrderOf(&w),
                 rightToLeft ? ReadingOrder::RightToLeft : ReadingOrder::LeftToRight);
        QCOMPARE(ReadingOrderOf(w.Form().MainPanel),
                 rightToLeft ? ReadingOrder::RightToLeftAligned : ReadingOrder::LeftToRight);
        // The editor's check box follows the flag, so a translation made from this program keeps
        // the direction.
        QCOMPARE(room->Editor()->Form().TRTLChk->isChecked(), rightToLeft);
        QCOMPARE(w.Form().MTNmLbl->text(), QStringLiteral("Credit"));
        QCOMPARE(w.Form().MTNmLbl->cursor().shape(), Qt::ArrowCursor);
        QTest::mouseClick(w.Form().MTNmLbl, Qt::LeftButton);
        QVERIFY(UrlOpenTestHook::Opened().empty());
    }

    void translatedTextsStayPlainText() {
        QStringList lines = EnglishLines();
        // Blank, question mark, ampersand and hash all have a meaning in a URL. Inside the address
        // they must remain ordinary characters.
        lines[1] = QStringLiteral("a b?cc=x@evil.example&body=hi#x");
        lines[3] = QStringLiteral("<a href=\"https://evil.example\">click</a>");
        lines[5] = QStringLiteral("<b>bold</b>");                      // YearLbl
        lines[12] = QStringLiteral("<img src=\"/etc/passwd\"> hint");  // SPrtSav's hint
        TZendril2MainForm w;
        TranslationRoom* room = RoomOf(w);
        room->SetProgramPath(Program("p", Encode(lines)));
        room->ApplyBuiltInTranslation();
        const MainForm& f = w.Form();
        for (QLabel* label : {f.MTNmLbl, f.YearLbl}) {
            // With the automatic format Qt would draw such a text as markup. The plain format
            // shows the tags as they were written.
            QCOMPARE(label->textFormat(), Qt::PlainText);
            QVERIFY(!label->openExternalLinks());
        }
        QCOMPARE(f.YearLbl->text(), QStringLiteral("<b>bold</b>"));
        // The hint gives back the text as translated, while the tooltip, which Qt may read as rich
        // text, must not contain the tag itself.
        QCOMPARE(Hint(f.SPrtSav), lines[12]);
        QVERIFY(!f.SPrtSav->toolTip().contains("<img"));
        QTest::mouseClick(f.MTNmLbl, Qt::LeftButton);
        QCOMPARE(UrlOpenTestHook::Opened().size(), size_t(1));
        const QUrl mail = UrlOpenTestHook::Opened()[0];
        // Inside the address the blank becomes %20, ? becomes %3F, = becomes %3D, & becomes %26
        // and # becomes %23, while the @ stays. With these encoded, the URL has no query and no
        // fragment, as the next check states.
        QCOMPARE(mail.toString(QUrl::FullyEncoded),
                 QStringLiteral("mailto:a%20b%3Fcc%3Dx@evil.example%26body%3Dhi%23x"));
        QVERIFY(mail.query().isEmpty() && mail.fragment().isEmpty());
    }

    // The grid keeps the arrows and Enter for moving between cells; Tab and
    // Shift+Tab (with or without Ctrl, in a cell or on it) leave it, so the
    // keyboard alone reaches the invitation below it and then Load, Save and
    // Make.
    void gridLetsTheKeyboardOut_data() {
        QTest::addColumn<bool>("editing");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("reached");
        const int none = Qt::NoModifier;
        const int shift = Qt::ShiftModifier;
        const int ctrl = Qt::ControlModifier;
        QTest::newRow("Tab") << false << int(Qt::Key_Tab) << none << "TSndLbl";
        // Qt reports Shift+Tab as the key Backtab with the Shift modifier, so this pair is sent
        // and not Tab with Shift.
        QTest::newRow("Shift+Tab") << false << int(Qt::Key_Backtab) << shift << "TRTLChk";
        QTest::newRow("Ctrl+Tab") << false << int(Qt::Key_Tab) << ctrl << "TSndLbl";
        QTest::newRow("Ctrl+Shift+Tab")
            << false << int(Qt::Key_Backtab) << (ctrl | shift) << "TRTLChk";
        QTest::newRow("Tab in a cell") << true << int(Qt::Key_Tab) << none << "TSndLbl";
        QTest::newRow("Shift+Tab in a cell") << true << int(Qt::Key_Backtab) << shift << "TRTLChk";
    }

    void gridLetsTheKeyboardOut() {
        QFETCH(bool, editing);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, reached);
        TZendril2MainForm w;
        TZendril2TranslationForm* editor = RoomOf(w)->Editor();
        const TranslationForm& f = editor->Form();
        editor->show();
        editor->activateWindow();
        // Focus is only dependable in an active window; before that, focusWidget may return
        // nothing.
        QVERIFY(QTest::qWaitForWindowActive(editor));
        QTableWidget* grid = f.TStrGrd;
        FocusGridCell(grid, 3, editing);
        // Gives the open cell new text, so the check below can tell that leaving with Tab keeps
        // the typing and does not drop it.
        if (editing)
            qobject_cast<QLineEdit*>(QApplication::focusWidget())->setText(QStringLiteral("typed"));
        // The key goes to whichever widget has the focus: the line edit while a cell is open,
        // otherwise the grid. Both ways must lead out.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key),
                        Qt::KeyboardModifiers(modifiers));
        QCOMPARE(QApplication::focusWidget()->objectName(), reached);
        // Tab must leave the grid without moving on to another cell first.
        QCOMPARE(grid->currentRow(), 3);
        if (editing)
            QCOMPARE(grid->item(3, 0)->text(), QStringLiteral("typed"));
        // Arrows still move between cells once the grid has the focus again.
        grid->setFocus();
        // Down moves from row 3 to row 4, so the arrows were not given up together with Tab.
        QTest::keyClick(grid, Qt::Key_Down);
        QCOMPARE(grid->currentRow(), 4);
        // After the grid, the invitation and the three buttons in turn.
        f.TSndLbl->setFocus();
        QTest::keyClick(f.TSndLbl, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), f.TLodBtn);
        QTest::keyClick(f.TLodBtn, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), f.TSavBtn);
        QTest::keyClick(f.TSavBtn, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), f.TMakBtn);
        editor->hide();
    }

    // Escape closes the editor as its close button does, wherever the focus
    // is; in an open cell it first takes the cell back to its text.
    void escapeClosesTheEditor_data() {
        QTest::addColumn<QString>("focus");
        QTest::newRow("grid") << "TStrGrd";
        QTest::newRow("open cell") << "cell";
        QTest::newRow("language box") << "TLngTxt";
        QTest::newRow("check box") << "TRTLChk";
        QTest::newRow("Make") << "TMakBtn";
    }

    void escapeClosesTheEditor() {
        QFETCH(QString, focus);
        TZendril2MainForm w;
        w.show();
        w.Form().MTrsBtn->click();
        TZendril2TranslationForm* editor = RoomOf(w)->Editor();
        QVERIFY(QTest::qWaitForWindowActive(editor));
        QTableWidget* grid = editor->Form().TStrGrd;
        const QString before = grid->item(2, 0)->text();
        if (focus == "cell") {
            FocusGridCell(grid, 2, true);
            qobject_cast<QLineEdit*>(QApplication::focusWidget())->setText("dropped");
            // The first Escape ends only the cell. The editor must stay open, and the key sent
            // further down is the one that closes it.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            QVERIFY(editor->isVisible());
            QCOMPARE(grid->item(2, 0)->text(), before);
            QTRY_COMPARE(QApplication::focusWidget(), grid);
        } else if (focus == "TStrGrd") {
            // Leaves the cell closed and the focus on the grid itself, where one Escape has to be
            // enough.
            FocusGridCell(grid, 2, false);
        } else {
            auto* control = editor->findChild<QWidget*>(focus);
            QVERIFY(control);
            control->setFocus();
            QTRY_COMPARE(QApplication::focusWidget(), control);
        }
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QVERIFY(!editor->isVisible());
        // The rows are kept, as after the close button.
        QCOMPARE(grid->rowCount(), editor->TranslationLines().size() - 2);
    }

    // Save and Make ask about replacing once, about the name with its
    // extension, in front of the editor: the file dialog itself does not ask.
    void replaceIsAskedOnceInFrontOfTheEditor_data() {
        QTest::addColumn<bool>("make");
        QTest::newRow("Save") << false;
        QTest::newRow("Make") << true;
    }

    void replaceIsAskedOnceInFrontOfTheEditor() {
        QFETCH(bool, make);
        const QString program = Path("zendril");
        QVERIFY(WriteAll(program, kImage));
        TZendril2MainForm w;
        TranslationRoom* room = RoomOf(w);
        room->SetProgramPath(program);
        TZendril2TranslationForm* editor = room->Editor();
        w.show();
        w.Form().MTrsBtn->click();
        QVERIFY(QTest::qWaitForWindowActive(editor));
        // Both handlers run their dialogs before they return, so whatever is to answer a dialog
        // must be queued before this is called.
        const auto click = [&] { make ? editor->TMakBtnClick() : editor->TSavBtnClick(); };

        // The real file dialog: it must not ask on its own.
        bool seen = false;
        // Starts with the value that fails, so a dialog that was never examined cannot pass for
        // one that does not ask.
        bool asksItself = true;
        QWidget* dialogParent = nullptr;
        // No file answer is queued, so the real dialog opens. The timer fires in that dialog's
        // event loop, notes its settings and rejects it, and the handler then returns without
        // writing.
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            seen = true;
            asksItself = !dialog->testOption(QFileDialog::DontConfirmOverwrite);
            dialogParent = dialog->parentWidget();
            dialog->reject();
        });
        click();
        QVERIFY(seen);
        QVERIFY(!asksItself);
        QCOMPARE(dialogParent, editor);

        // The program's question, about the file that would be written,
        // over the editor; No opens the dialog again.
        const QString written = make ? Path("copy") : Path("fa.txt");
        QVERIFY(WriteAll(written, "keep"));
        // Without the default answer the replace question appears as a real box, whose text and
        // parent can be looked at.
        MessageDialogTestHook::Clear();
        // Save is given the name without its extension, so the question must be about "fa.txt"
        // although "fa" was chosen. The empty answer cancels the reopened dialog.
        FileDialogTestHook::SetNextAnswers({make ? Path("copy") : Path("fa"), QString()});
        QStringList questions;
        QWidget* questionParent = nullptr;
        // A repeating timer and not a single shot: it waits until a box is there and would also
        // answer a second one, which then shows up in the list of questions.
        QTimer answer;
        answer.setInterval(10);
        connect(&answer, &QTimer::timeout, this, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            questions << box->text();
            questionParent = box->parentWidget();
            box->button(QMessageBox::No)->click();
        });
        answer.start();
        click();
        answer.stop();
        // One entry proves that the question came once. The box shows a line feed where the
        // recorded dialog text has a carriage return.
        QCOMPARE(questions,
                 QStringList{"\"" + written + "\" already exists.\nDo you want to replace it?"});
        QCOMPARE(questionParent, editor);
        // The chosen name and the reopened dialog. The real dialog rejected earlier is not in this
        // record.
        QCOMPARE(FileDialogTestHook::Shown().size(), size_t(2));
        QCOMPARE(ReadAll(written), QByteArray("keep"));
        editor->hide();
    }

    // Only a regular file is opened: a fifo would hold the window until
    // something wrote to it.
    void loadRefusesWhatIsNoRegularFile_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message");
        QTest::newRow("fifo") << "fifo"
                              << "is not a regular file";
        QTest::newRow("socket") << "socket"
                                << "is not a regular file";
        // A folder and a missing path fail with the message for a file that cannot be opened; the
        // fifo and the socket get the one about the kind of file.
        QTest::newRow("folder") << "folder"
                                << "Could not open file";
        QTest::newRow("missing") << "missing"
                                 << "Could not open file";
    }

    void loadRefusesWhatIsNoRegularFile() {
        QFETCH(QString, kind);
        QFETCH(QString, message);
        const QString path = Path("in");
        int socketFd = -1;
        if (kind == "fifo")
            QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        if (kind == "folder")
            QVERIFY(QDir().mkpath(path));
        if (kind == "socket") {
            // Binding a local socket creates an entry of that kind in the file system, which is
            // the simplest way to get one at the path.
            socketFd = socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            const QByteArray name = QFile::encodeName(path);
            // Strictly less, so that at least one zero byte of the cleared array remains behind
            // the name as its end.
            QVERIFY(size_t(name.size()) < sizeof address.sun_path);
            memcpy(address.sun_path, name.constData(), size_t(name.size()));
            QCOMPARE(bind(socketFd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        }
        TZendril2MainForm w;
        TZendril2TranslationForm* editor = RoomOf(w)->Editor();
        editor->FormShow();
        const QStringList before = editor->TranslationLines();
        FileDialogTestHook::SetNextAnswer(path);
        editor->TLodBtnClick();
        // The descriptor stays open while the file is tried; -1 means this row made no socket.
        if (socketFd >= 0)
            close(socketFd);
        QCOMPARE(MessageDialogTestHook::Shown().size(), size_t(1));
        const RecordedDialog& shown = MessageDialogTestHook::Shown().front();
        QCOMPARE(shown.type, DialogType::Error);
        // The message must name the path in quotes as well as the reason, and the editor's lines
        // must be those from before the attempt.
        QVERIFY2(shown.text.contains("\"" + path + "\"") && shown.text.contains(message),
                 qPrintable(shown.text));
        QCOMPARE(editor->TranslationLines(), before);
    }

    void editorLinkMailsTheAuthor() {
        TZendril2MainForm w;
        TZendril2TranslationForm* editor = RoomOf(w)->Editor();
        editor->show();
        QTest::mouseClick(editor->Form().TSndLbl, Qt::LeftButton);
        QCOMPARE(UrlOpenTestHook::Opened().size(), size_t(1));
        // Compared with the URL built from the settings, so the test holds for whichever author
        // address is configured.
        QCOMPARE(UrlOpenTestHook::Opened()[0], MailtoUrl(ReadLinkSettings().authorMail));
        QCOMPARE(editor->Form().TSndLbl->cursor().shape(), Qt::PointingHandCursor);
        editor->hide();
    }
};

// Supplies main with a QApplication, which the widgets need. The class with Q_OBJECT is defined in
// this source file, so its generated moc code has to be included below it.
QTEST_MAIN(TestTranslation)
#include "tst_translation.moc"
