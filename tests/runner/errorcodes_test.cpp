/*
 * Checks errorString, which turns a start or attach error code and an AUT name into a title and a
 * detail text, for every code from -19 to -1 and for several codes outside that range. Each table
 * row gives the detail for the AUT "addressbook"; a leading '+' marks details that must be
 * preceded by kStarted. The test also builds the expected text for an empty AUT name by dropping
 * that preamble, emptying the quoted name, and showing "<name>" in the addAUT example. A separate
 * test passes a null pointer for one output at a time.
 */
#include "runner/errorcodes.h"

#include <gtest/gtest.h>

#include <string>

namespace Pravik {
namespace {

struct ErrorCodeCase
{
    int code;
    const char *title;
    // The detail for the AUT "addressbook"; a leading "+" stands for the preamble of a start
    // failure.
    const char *detail;
};

// The preamble ends with a blank, so it joins the following sentence directly.
const char kStarted[] = "Application 'addressbook' could not be started. ";

std::string notStarted(const char *text)
{
    return std::string(kStarted) + text;
}

// Codes -19 to -1 each have their own text. -99, 0, -20 and 3 all fall back to "Unknown error"
// with the title "Starting application". The -2 detail quotes the AUT name inside the addAUT
// example as well as in quotes.
const ErrorCodeCase kCases[] = {
    {-19, "Starting application",
     "Pravik for Java has not been configured for the current user yet. Please configure the (Java Runtime "
     "Environment) used for executing the AUT (Application Under Test) by running PRAVIK_DIR/bin/pravikconfig "
     "--java=path_to_jre. Replace \"path_to_jre\" as required."},
    {-18, "Starting application", "No AUT provided in Testsuite or commandline arguments."},
    {-17, "AUT stopped responding", "The AUT 'addressbook' did not respond to network communication. "},
    {-16, "Error attaching to AUT",
     "Attaching to AUT 'addressbook' failed: another test is currently attached to the AUT."},
    {-15, "Error attaching to AUT",
     "Attaching to AUT 'addressbook' failed: the registered AUT in the server settings is not a valid entry. "
     "Please use entries like '<port>' or '<host>:<port>'."},
    {-14, "Error attaching to AUT", "Attaching to AUT 'addressbook' failed: host not found."},
    {-13, "Error attaching to AUT",
     "Attaching to AUT 'addressbook' failed: the attachable AUT is not registered in the server settings."},
    {-12, "Error attaching to AUT",
     "Attaching to AUT 'addressbook' failed: could not send data to AUT (network failure)."},
    {-11, "Error attaching to AUT", "Attaching to AUT 'addressbook' failed: connecting to AUT failed."},
    {-10, "Error attaching to AUT", "Attaching to AUT 'addressbook' failed: connection to AUT refused."},
    {-9, "Starting application",
     "+Pravik couldn't start the AUT because the program doesn't exist. Make sure the AUT is really built and was "
     "not removed. Also make sure that the path to the AUT is correct in the settings."},
    {-8, "Error running test script",
     "Communication to AUT 'addressbook' broke down. Either the AUT crashed or the socket was closed unexpectedly."},
    {-7, "Starting application",
     "+The AUT is linked against a static Qt library. To record tests, the AUT needs to be linked against a shared "
     "Qt library."},
    {-6, "Starting application", "+Multiple toolkit wrappers defined for AUT. Only one must be defined!"},
    {-5, "Error running test script", "The AUT 'addressbook' exited unexpectedly."},
    {-4, "Starting application", "+An error occurred while starting the AUT."},
    {-3, "Starting application",
     "+Pravik couldn't locate the toolkit wrapper to hook up to the AUT. Please check your installation."},
    {-2, "Starting application",
     "+Pravik couldn't find the AUT to start. Make sure it has been added as a Mapped AUT in the pravikserver "
     "settings (with \"pravikrunner --config addAUT addressbook <folder or program>\", or in the file "
     "\"$PRAVIK_USER_SETTINGS_DIR/ver1/server.ini\", by default \"~/.config/morvantic/Pravik/ver1/server.ini\")."},
    {-1, "Starting application", "+Received invalid application id."},
    {-99, "Starting application", "Unknown error"},
    {0, "Starting application", "Unknown error"},
    {-20, "Starting application", "Unknown error"},
    {3, "Starting application", "Unknown error"},
};

class ErrorCodes : public ::testing::TestWithParam<ErrorCodeCase>
{
};

// Without an AUT name the preamble is left out and the name is empty where it is quoted.
TEST_P(ErrorCodes, TitleAndDetailWithAndWithoutAut)
{
    const ErrorCodeCase &c = GetParam();
    // For example, the -5 row has no '+', so with "x" it reads "The AUT 'x' exited unexpectedly.",
    // and with an empty name the quotes stay with nothing in them.
    const bool extends = c.detail[0] == '+';
    const std::string withAut = extends ? notStarted(c.detail + 1) : std::string(c.detail);
    // Without a name, the preamble is dropped entirely, not just emptied. Only the two patterns
    // replaced here change; all other text must match word for word.
    const std::string withoutAut =
        QString::fromUtf8(extends ? c.detail + 1 : c.detail).replace(QStringLiteral("'addressbook'"), QStringLiteral("''"))
            .replace(QStringLiteral("addAUT addressbook "), QStringLiteral("addAUT <name> "))
            .toStdString();

    QString title;
    QString detail;
    errorString(c.code, QStringLiteral("addressbook"), &title, &detail);
    EXPECT_EQ(title.toStdString(), c.title);
    EXPECT_EQ(detail.toStdString(), withAut);

    // The detail is preset to leftover text so the test shows that errorString replaces the detail
    // rather than appending to it.
    title.clear();
    detail = QStringLiteral("left over");
    errorString(c.code, QString(), &title, &detail);
    EXPECT_EQ(title.toStdString(), c.title);
    EXPECT_EQ(detail.toStdString(), withoutAut);
}

// Parameter names may contain only letters, digits and underscores, so a negative code is written
// with "Minus": -19 becomes "Minus19".
INSTANTIATE_TEST_SUITE_P(AllCodes, ErrorCodes, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ErrorCodeCase> &param) {
                             const int code = param.param.code;
                             return (code < 0 ? std::string("Minus") : std::string()) + std::to_string(code < 0 ? -code : code);
                         });

// A null title or detail pointer is skipped while the other output is still filled in.
TEST(ErrorCodesOutputs, EitherOutputMayBeOmitted)
{
    QString title;
    errorString(-5, QStringLiteral("x"), &title, nullptr);
    EXPECT_EQ(title.toStdString(), "Error running test script");
    QString detail;
    errorString(-5, QStringLiteral("x"), nullptr, &detail);
    EXPECT_EQ(detail.toStdString(), "The AUT 'x' exited unexpectedly.");
}

} // namespace
} // namespace Pravik
