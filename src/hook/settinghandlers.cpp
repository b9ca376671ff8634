// The runner's settings for recording and naming, kept in the context for the modules
// that use them, and the hints about properties that real names used in vain.

#include "hook/hookarguments.h"
#include "hook/hookcontext.h"
#include "hook/hookwarning.h"

namespace Pravik {

namespace {

// How a setting request lays out its arguments. Each shape is a string key followed by a value of
// the named kind, except String, which is a single value with no key.
enum class Shape { StringAndStringList, StringAndString, String, StringAndBool };

struct SettingRequest
{
    const char *name;
    Shape shape;
};

// Each entry becomes a call of that name. All of them are stored the same way and differ only in
// the shape of their arguments.
const SettingRequest s_settings[] = {
    {"addPropertyDelegate", Shape::StringAndStringList},
    {"setUniqueProperty", Shape::StringAndString},
    {"setExtensionCode", Shape::String},
    {"setMouseTracking", Shape::StringAndBool},
    {"setRecordMouseDrag", Shape::StringAndBool},
    {"setAllowKeyEventCompression", Shape::StringAndBool},
    {"enableEventCompression", Shape::StringAndBool},
    {"setRecorderFilter", Shape::StringAndString},
};

// Reads argument 0 as the key and, depending on the shape, argument 1 as the value. It stores the
// triple of request name, key and value in the context. When any argument fails to read, it
// answers with a failure and stores nothing.
HookCallResult storeSetting(HookContext &context, const HookRequest &request, Shape shape)
{
    HookArguments args(request.name, request.args);
    QString key;
    if (!args.readString(0, &key))
        return HookCallResult::failure(args.errorText());
    QVariant value;
    switch (shape) {
    case Shape::String:
        // For String the single argument is the value itself, and the key is stored empty.
        value = key;
        key.clear();
        break;
    case Shape::StringAndString: {
        QString text;
        if (!args.readString(1, &text))
            return HookCallResult::failure(args.errorText());
        value = text;
        break;
    }
    case Shape::StringAndBool: {
        bool flag = false;
        if (!args.readBool(1, &flag))
            return HookCallResult::failure(args.errorText());
        value = flag;
        break;
    }
    case Shape::StringAndStringList: {
        // require(2) makes sure both arguments exist before argument 1 is read directly.
        if (!args.require(2))
            return HookCallResult::failure(args.errorText());
        const QVariant list = request.args.at(1);
        // A string list and a list of variants are both accepted. toStringList turns the items of
        // a variant list into strings.
        if (list.userType() != QMetaType::QStringList && list.userType() != QMetaType::QVariantList)
            return HookCallResult::failure(QStringLiteral("%1: argument 2 is not a string list").arg(request.name));
        value = list.toStringList();
        break;
    }
    }
    context.setSetting(request.name, key, value);
    // Success is answered with a null value.
    return HookCallResult(QVariant());
}

} // namespace

void registerSettingHandlers(HookContext &context)
{
    HookDispatcher &dispatcher = context.dispatcher();
    for (const SettingRequest &setting : s_settings) {
        const Shape shape = setting.shape;
        // shape is copied into the handler because setting refers to the table only during the
        // loop. context is captured by reference, so it must outlive the handlers it registers.
        dispatcher.registerCall(QString::fromLatin1(setting.name), [&context, shape](const HookRequest &request) {
            return storeSetting(context, request, shape);
        });
    }
    dispatcher.registerCall(QStringLiteral("getUnmatchedProperties"), [&context](const HookRequest &) {
        return HookCallResult(QVariant(context.takeUnmatchedProperties()));
    });
    // The event type ids of "sendEvent" are defined by no caller yet; say so instead of
    // dropping the message unseen.
    dispatcher.registerSend(QStringLiteral("sendEvent"), [&context](const HookRequest &request) {
        // With no arguments the text reads "(none)"; otherwise it shows the first argument as
        // text.
        const QString text = QStringLiteral("sendEvent: event type %1 is not supported by this hook")
                                 .arg(request.args.isEmpty() ? QStringLiteral("(none)") : request.args.first().toString());
        context.setLastError(text);
        writeHookWarning(text);
    });
}

} // namespace Pravik
