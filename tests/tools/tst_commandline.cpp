// The Windows command-line rules: splitting, quoting, and that quoting then splitting gives the arguments
// back.
#include "common/CommandLine.h"

#include <QTest>
#include <random>

using Args = std::vector<std::string>;
// Registers the argument list type for the data columns.
Q_DECLARE_METATYPE(Args)

class TestCommandLine : public QObject {
    Q_OBJECT

private slots:
    void split_data();
    void split();
    void quote_data();
    void quote();
    void roundTrip();
};

// Backslashes are literal unless a quote follows. 2n of them before a quote give n backslashes,
// and the quote opens or closes quoting. 2n+1 give n and a literal quote, so a\\\"b c becomes a\"b
// and c. Inside quotes a doubled quote gives one quote and ends the quoting.
void TestCommandLine::split_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<Args>("args");
    QTest::newRow("empty") << "" << Args{};
    QTest::newRow("blanks only") << " \t " << Args{};
    QTest::newRow("blanks and tabs separate") << "  a\t b  c " << Args{"a", "b", "c"};
    QTest::newRow("quotes group") << R"("a b" c)" << Args{"a b", "c"};
    QTest::newRow("quotes inside a word") << R"(a"b c"d)" << Args{"ab cd"};
    QTest::newRow("empty argument") << R"("")" << Args{""};
    QTest::newRow("empty arguments between") << R"(a "" "" b)" << Args{"a", "", "", "b"};
    QTest::newRow("lone backslashes literal") << R"(a\b c\\d e\)" << Args{R"(a\b)", R"(c\\d)", R"(e\)"};
    QTest::newRow("escaped quote") << R"(a\"b)" << Args{R"(a"b)"};
    QTest::newRow("2n backslashes before quote") << R"(a\\"b c")" << Args{R"(a\b c)"};
    QTest::newRow("2n+1 backslashes before quote") << R"(a\\\"b c)" << Args{R"(a\"b)", "c"};
    QTest::newRow("trailing backslash in quotes")
        << R"("C:\Program Files\x\\" y)" << Args{R"(C:\Program Files\x\)", "y"};
    QTest::newRow("double quote in quotes ends them") << R"("a""b c")" << Args{R"(a"b)", "c"};
    // The first of three quotes opens quoting, and the pair inside gives one quote and closes it,
    // leaving a single quote. Six quotes repeat that twice.
    QTest::newRow("three quotes") << R"(""")" << Args{R"(")"};
    QTest::newRow("six quotes") << R"("""""")" << Args{R"("")"};
    QTest::newRow("unterminated quote") << R"("open b)" << Args{"open b"};
    QTest::newRow("shell characters are data")
        << "a&b ; c|d >e $f `g` %h%" << Args{"a&b", ";", "c|d", ">e", "$f", "`g`", "%h%"};
    QTest::newRow("utf-8") << QString::fromUtf8("\"Übung ß\" €") << Args{"Übung ß", "€"};
    // The command line a run hands to Cmd.exe for robocopy; blanks inside quotes stay in the path.
    QTest::newRow("run's copy line")
        << R"(/c robocopy "/home/a b/Docs" /t/Docs /S /ZB /TEE /NP /NFL /COPY:DAT "/LOG:/p q/RoboCopy.dat")"
        << Args{"/c",   "robocopy",  "/home/a b/Docs",        "/t/Docs", "/S", "/ZB", "/TEE", "/NP",
                "/NFL", "/COPY:DAT", "/LOG:/p q/RoboCopy.dat"};
}

void TestCommandLine::split()
{
    QFETCH(QString, line);
    QFETCH(Args, args);
    QCOMPARE(cmdline::splitCommandLine(line.toStdString()), args);
}

void TestCommandLine::quote_data()
{
    QTest::addColumn<QString>("arg");
    QTest::addColumn<QString>("quoted");
    QTest::newRow("plain stays") << "abc"
                                 << "abc";
    QTest::newRow("path stays") << R"(/home/anna/Docs)"
                                << R"(/home/anna/Docs)";
    QTest::newRow("backslashes without quote stay") << R"(a\b\)"
                                                    << R"(a\b\)";
    QTest::newRow("shell characters stay") << "a&b;c"
                                           << "a&b;c";
    QTest::newRow("empty") << ""
                           << R"("")";
    QTest::newRow("blank") << "a b"
                           << R"("a b")";
    QTest::newRow("tab") << "a\tb"
                         << "\"a\tb\"";
    QTest::newRow("quote") << R"(a"b)"
                           << R"("a\"b")";
    QTest::newRow("backslash before quote") << R"(a\"b)"
                                            << R"("a\\\"b")";
    QTest::newRow("trailing backslash") << R"(a b\)"
                                        << R"("a b\\")";
}

void TestCommandLine::quote()
{
    QFETCH(QString, arg);
    QFETCH(QString, quoted);
    QCOMPARE(QString::fromStdString(cmdline::quoteArgument(arg.toStdString())), quoted);
}

// Each argument list holds 0 to 5 arguments of 0 to 6 pieces, so blanks, quotes and backslashes
// meet in every order, including backslashes before a quote or at an argument's end. The failing
// line is printed.
void TestCommandLine::roundTrip()
{
    // pieces that the rules treat specially, and some that they must leave alone
    const std::vector<std::string> pieces = {"a",    "b", " ", "\t", "\"", "\\",
                                             "\\\\", "&", ";", "|",  "ü",  "''"};
    // A fixed seed makes a failure repeat on every run.
    std::mt19937 random(20240611);
    for (int round = 0; round < 3000; ++round) {
        Args args(random() % 6);
        for (auto &arg : args) {
            for (std::size_t n = random() % 7; n > 0; --n) {
                arg += pieces[random() % pieces.size()];
            }
        }
        const std::string line = cmdline::joinCommandLine(args);
        QVERIFY2(cmdline::splitCommandLine(line) == args, line.c_str());
    }
}

// No application object, since only pure functions are called.
QTEST_APPLESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
