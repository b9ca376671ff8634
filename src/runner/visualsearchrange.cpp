/*
 * Parses a visual search range request from JSON with JsonCpp, checking transform, origin, scale,
 * image rectangle and range in that order. The first member that is missing or has the wrong kind
 * ends the parse with its own message. The range is not checked beyond its presence and is kept as
 * compact JSON text. parseVisualSearchRange wraps the check so that any exception thrown by the
 * library becomes a failure too.
 */
#include "runner/visualsearchrange.h"

#include <json/json.h>

#include <exception>
#include <memory>
#include <sstream>

namespace Pravik {

namespace {

using Result = FunctionCallResult<VisualSearchRangeRequest>;

bool isInteger(const Json::Value &value)
{
    // This is Json::Value::isInt, so a number outside the range of int fails, and the asInt calls
    // that follow it cannot overflow.
    return value.isInt();
}

Result check(const QByteArray &data)
{
    Json::CharReaderBuilder builder;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value root;
    std::string errors;
    if (!reader->parse(data.constData(), data.constData() + data.size(), &root, &errors))
        return Result::failure(QStringLiteral("Invalid JSON: ") + QString::fromStdString(errors).trimmed());
    if (!root.isObject())
        return Result::failure(QStringLiteral("JSON data is not an object:"));

    VisualSearchRangeRequest request;
    // root is not const, so a missing member reads as a null value here and fails the isObject
    // test.
    const Json::Value &transform = root["transform"];
    if (!transform.isObject())
        return Result::failure(QStringLiteral("Transform must be an QTransform object"));
    // Pointers and names are paired by index, so both arrays must keep the same order and length.
    double *const cells[] = {&request.m11, &request.m12, &request.m21, &request.m22, &request.m31, &request.m32};
    const char *const cellNames[] = {"m11", "m12", "m21", "m22", "m31", "m32"};
    for (int i = 0; i < 6; ++i) {
        const Json::Value &cell = transform[cellNames[i]];
        if (!cell.isNumeric())
            return Result::failure(QStringLiteral("Transform coordinates must be numbers"));
        *cells[i] = cell.asDouble();
    }

    const Json::Value &origin = root["origin"];
    if (!origin.isObject())
        return Result::failure(QStringLiteral("Origin must be a point"));
    if (!isInteger(origin["x"]) || !isInteger(origin["y"]))
        return Result::failure(QStringLiteral("Origin coordinates must be integers"));
    request.origin = QPoint(origin["x"].asInt(), origin["y"].asInt());

    const Json::Value &scale = root["scale"];
    // The negated comparison rejects zero and negative scales.
    if (!scale.isNumeric() || !(scale.asDouble() > 0))
        return Result::failure(QStringLiteral("Scale must be a positive number"));
    request.scale = scale.asDouble();

    // imageRect and range are tested with isMember first so that their absence gets its own
    // message instead of a type error.
    if (!root.isMember("imageRect"))
        return Result::failure(QStringLiteral("The data does not contain the image rectangle"));
    const Json::Value &imageRect = root["imageRect"];
    if (!imageRect.isObject())
        return Result::failure(QStringLiteral("Image rectangle must be a point"));
    for (const char *field : {"x", "y", "width", "height"}) {
        if (!isInteger(imageRect[field]))
            return Result::failure(QStringLiteral("Image rectangle coordinates must be integers"));
    }
    request.imageRect = QRect(imageRect["x"].asInt(), imageRect["y"].asInt(), imageRect["width"].asInt(),
                              imageRect["height"].asInt());
    // QRect is valid only with a width and height of at least 1: with width 0, right() is x - 1,
    // which is left of x.
    if (!request.imageRect.isValid())
        return Result::failure(QStringLiteral("Image rectangle is invalid"));

    if (!root.isMember("range"))
        return Result::failure(QStringLiteral("The data does not contain the range description"));
    Json::StreamWriterBuilder writer;
    // An empty indentation makes writeString produce the range as one line without layout
    // whitespace.
    writer["indentation"] = "";
    request.range = QByteArray::fromStdString(Json::writeString(writer, root["range"]));
    return Result(request);
}

} // namespace

FunctionCallResult<VisualSearchRangeRequest> parseVisualSearchRange(const QByteArray &data)
{
    try {
        return check(data);
    } catch (const std::exception &) {
        return Result::failure(QStringLiteral("Unknown exception"));
    }
}

} // namespace Pravik
