#include "hook/crashreporter.h"

#include "ipc/framecodec.h"
#include "ipc/messagecodec.h"

#include <gtest/gtest.h>

namespace Pravik {
namespace {

// The handler writes a frame it assembles by hand; the IPC library must read it as a send.
TEST(CrashReporterTest, TheHandAssembledFrameDecodesAsAnAppCrashedSend)
{
    const QByteArray texts[] = {QByteArray(), QByteArray("The application received SIGSEGV\n#0 0x1234 main\n")};
    for (const QByteArray &text : texts) {
        const QByteArray frame = CrashReporter::frameFor(42, text);
        const FrameHeader header = Frame::readHeader(frame);
        EXPECT_EQ(header.type, FrameType::Send);
        EXPECT_EQ(header.to, -1);
        QString name;
        QVariantList args;
        QString error;
        ASSERT_TRUE(MessageCodec::decodeMessage(frame, &name, &args, &error)) << qPrintable(error);
        EXPECT_EQ(name, QStringLiteral("appCrashed"));
        ASSERT_EQ(args.size(), 2);
        EXPECT_EQ(args.at(0), QVariant(42));
        EXPECT_EQ(args.at(1).toString(), QString::fromLatin1(text));
    }
}

} // namespace
} // namespace Pravik
