/*
 * Reads a byte array with QXmlStreamReader into an owning tree of XmlNode and answers lookups by
 * child name, by descendant name and for all character data. parseXml keeps a stack of raw
 * pointers to the open elements. Each start element is attached under the top of the stack, or
 * becomes the root, and is then pushed; each end element pops. Nodes own their children through
 * unique_ptr, so the returned root owns the whole document. The const pointers the lookups return
 * are valid only while that root lives.
 */
#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QXmlStreamReader>

#include <memory>
#include <vector>

namespace Pravik::Testing {

// A document read back with QXmlStreamReader into a small tree, so that tests can ask
// for elements by path. parse() fails on anything that is not well-formed.
struct XmlNode
{
    QString name;
    QMap<QString, QString> attributes;
    QString text; // the element's own character data, concatenated
    std::vector<std::unique_ptr<XmlNode>> children;

    // A missing attribute yields an empty string, because QMap::value returns a
    // default-constructed value.
    QString attribute(const QString &key) const { return attributes.value(key); }

    // Only direct children are searched, in the order they were parsed.
    std::vector<const XmlNode *> childrenNamed(const QString &childName) const
    {
        std::vector<const XmlNode *> found;
        for (const auto &child : children) {
            if (child->name == childName)
                found.push_back(child.get());
        }
        return found;
    }
    const XmlNode *child(const QString &childName) const
    {
        const auto found = childrenNamed(childName);
        // Null when no child has that name; callers must check or assert the size first.
        return found.empty() ? nullptr : found.front();
    }
    // Every element below this one (not itself) with that name, in document order.
    void collect(const QString &wanted, std::vector<const XmlNode *> *out) const
    {
        // The recursion descends into every child, matching or not, so same-named elements nested
        // in each other, such as sections in sections, are all found.
        for (const auto &c : children) {
            if (c->name == wanted)
                out->push_back(c.get());
            c->collect(wanted, out);
        }
    }
    std::vector<const XmlNode *> descendants(const QString &wanted) const
    {
        std::vector<const XmlNode *> out;
        collect(wanted, &out);
        return out;
    }
    // All character data below, in order.
    QString allText() const
    {
        // Mixed content is not interleaved: all of this node's own text comes first, then each
        // child's text in order.
        QString result = text;
        for (const auto &c : children)
            result += c->allText();
        return result;
    }
};

inline std::unique_ptr<XmlNode> parseXml(const QByteArray &data, QString *error)
{
    QXmlStreamReader reader(data);
    std::unique_ptr<XmlNode> root;
    std::vector<XmlNode *> stack;
    // On a read error readNext makes atEnd true, so the loop also ends on malformed input.
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement: {
            auto node = std::make_unique<XmlNode>();
            node->name = reader.name().toString();
            for (const QXmlStreamAttribute &a : reader.attributes())
                node->attributes.insert(a.name().toString(), a.value().toString());
            XmlNode *raw = node.get();
            if (stack.empty())
                root = std::move(node);
            else
                stack.back()->children.push_back(std::move(node));
            // Moving the unique_ptr transfers ownership without moving the node, so raw stays
            // valid.
            stack.push_back(raw);
            break;
        }
        case QXmlStreamReader::EndElement:
            // The reader reports an end element only for a matching open start, so the stack is
            // not empty here.
            stack.pop_back();
            break;
        case QXmlStreamReader::Characters:
            // Character data outside every element has no node to go to and is dropped.
            if (!stack.empty())
                stack.back()->text += reader.text();
            break;
        // Comments, processing instructions and document start and end carry nothing the tree
        // keeps.
        default:
            break;
        }
    }
    // Any error discards the partial tree; the message is prefixed with the line the reader
    // stopped at.
    if (reader.hasError()) {
        *error = QStringLiteral("line %1: %2").arg(reader.lineNumber()).arg(reader.errorString());
        return nullptr;
    }
    return root;
}

} // namespace Pravik::Testing
