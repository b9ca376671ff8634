/*
 * Turns a start error code into a title and a detail message for the user. Most start failures
 * append their sentence to a preamble that names the application. The codes for attaching, for a
 * broken, exited or unresponsive AUT, for Java set-up and for a missing AUT name replace that
 * preamble with their own text. The AutNotFound message also shows the command that would register
 * the program.
 */
#include "runner/errorcodes.h"

#include "shared/startcodes.h"

namespace Pravik {

namespace {

// The name the server looks up is the first word of what the test started.
QString autNameForConfig(const QString &aut)
{
    // Only the first blank-separated word is kept: "  myapp --verbose " gives "myapp". An empty or
    // blank aut gives the placeholder "<name>".
    const QString name = aut.trimmed().section(QLatin1Char(' '), 0, 0);
    return name.isEmpty() ? QStringLiteral("<name>") : name;
}

} // namespace

void errorString(int code, const QString &aut, QString *title, QString *detail)
{
    // The title stays "Starting application" for every code that does not set its own.
    QString t = QStringLiteral("Starting application");
    QString d;
    // The preamble is set before the switch so that the "+=" cases append to it. With aut "calc"
    // and ProgramMissing the detail is "Application 'calc' could not be started. Pravik couldn't
    // start the AUT...".
    if (!aut.isEmpty())
        d = QLatin1String("Application '") + aut + QLatin1String("' could not be started. ");
    // This text is built for every code, but only the attach cases use it.
    const QString attaching = QLatin1String("Attaching to AUT '") + aut + QLatin1String("' failed: ");

    // Cases that assign d drop the preamble. Cases that append keep it, and with an empty aut they
    // carry only their own sentence.
    switch (code) {
    case StartError::JavaNotConfigured:
        // The Java message stands alone and does not name the application.
        d = QStringLiteral("Pravik for Java has not been configured for the current user yet. Please configure the "
                           "(Java Runtime Environment) used for executing the AUT (Application Under Test) by "
                           "running PRAVIK_DIR/bin/pravikconfig --java=path_to_jre. Replace \"path_to_jre\" as "
                           "required.");
        break;
    case StartError::NoAutGiven:
        d = QStringLiteral("No AUT provided in Testsuite or commandline arguments.");
        break;
    case StartError::AutNotResponding:
        t = QStringLiteral("AUT stopped responding");
        d = QLatin1String("The AUT '") + aut + QLatin1String("' did not respond to network communication. ");
        break;
    case StartError::AttachAlreadyAttached:
        // Every attach failure shares this title and prefixes its reason with the "Attaching to
        // AUT '...' failed:" text.
        t = QStringLiteral("Error attaching to AUT");
        d = attaching + QLatin1String("another test is currently attached to the AUT.");
        break;
    case StartError::AttachInvalidEntry:
        t = QStringLiteral("Error attaching to AUT");
        d = attaching
            + QLatin1String("the registered AUT in the server settings is not a valid entry. Please use entries "
                            "like '<port>' or '<host>:<port>'.");
        break;
    case StartError::AttachHostNotFound:
        t = QStringLiteral("Error attaching to AUT");
        d = attaching + QLatin1String("host not found.");
        break;
    case StartError::AttachNotRegistered:
        t = QStringLiteral("Error attaching to AUT");
        d = attaching + QLatin1String("the attachable AUT is not registered in the server settings.");
        break;
    case StartError::AttachSendFailed:
        t = QStringLiteral("Error attaching to AUT");
        d = attaching + QLatin1String("could not send data to AUT (network failure).");
        break;
    case StartError::AttachConnectFailed:
        t = QStringLiteral("Error attaching to AUT");
        d = attaching + QLatin1String("connecting to AUT failed.");
        break;
    case StartError::AttachRefused:
        t = QStringLiteral("Error attaching to AUT");
        d = attaching + QLatin1String("connection to AUT refused.");
        break;
    case StartError::ProgramMissing:
        d += QLatin1String("Pravik couldn't start the AUT because the program doesn't exist. Make sure the AUT is "
                           "really built and was not removed. Also make sure that the path to the AUT is correct "
                           "in the settings.");
        break;
    case StartError::CommunicationBroken:
        // The two failures that occur while a test runs share the title "Error running test
        // script" and name the AUT in their own sentence.
        t = QStringLiteral("Error running test script");
        d = QLatin1String("Communication to AUT '") + aut
            + QLatin1String("' broke down. Either the AUT crashed or the socket was closed unexpectedly.");
        break;
    case StartError::StaticQtLibrary:
        d += QLatin1String("The AUT is linked against a static Qt library. To record tests, the AUT needs to be "
                           "linked against a shared Qt library.");
        break;
    case StartError::MultipleToolkitWrappers:
        d += QLatin1String("Multiple toolkit wrappers defined for AUT. Only one must be defined!");
        break;
    case StartError::AutExited:
        t = QStringLiteral("Error running test script");
        d = QLatin1String("The AUT '") + aut + QLatin1String("' exited unexpectedly.");
        break;
    case StartError::StartFailure:
        d += QLatin1String("An error occurred while starting the AUT.");
        break;
    case StartError::WrapperNotFound:
        d += QLatin1String("Pravik couldn't locate the toolkit wrapper to hook up to the AUT. Please check your "
                           "installation.");
        break;
    case StartError::AutNotFound:
        // Names the per-user settings location of this platform, not a fixed home path.
        d += QStringLiteral("Pravik couldn't find the AUT to start. Make sure it has been added as a Mapped AUT in "
                            "the pravikserver settings (with \"pravikrunner --config addAUT %1 <folder or program>\", "
                            "or in the file \"$PRAVIK_USER_SETTINGS_DIR/ver1/server.ini\", by default "
                            "\"~/.config/morvantic/Pravik/ver1/server.ini\").")
                 .arg(autNameForConfig(aut));
        break;
    case StartError::InvalidApplicationId:
        d += QLatin1String("Received invalid application id.");
        break;
    // Any code not listed gets "Unknown error" under the default title, and the preamble is
    // replaced.
    default:
        d = QStringLiteral("Unknown error");
        break;
    }
    // Either output may be null when the caller needs only the other.
    if (title)
        *title = t;
    if (detail)
        *detail = d;
}

} // namespace Pravik
