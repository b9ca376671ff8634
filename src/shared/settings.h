#pragma once

#include "shared/sharedexport.h"

#include <QMap>
#include <QString>
#include <QStringList>

namespace Pravik {

// One INI-like settings file, held in memory as groups of key/value text. Keys are
// normalised ("/a//b=c/" becomes "a/b_c"); values keep their raw text, so a string is
// stored with its quotes and escapes and only unquoted when read. Every problem is a Qt
// warning; reads then fall back to their defaults and the object stays usable.
//
// The file is read once, at construction. Changes stay in memory until flush() or the
// destructor, which writes the file only when something was changed.
class PRAVIK_SHARED_EXPORT Settings
{
public:
    // The file names of the kinds, see fileName().
    enum Kind {
        Server = 0,
        WebWrapper = 1,
        TkWrapper = 2,
        Paths = 3,
        Ocr = 4,
        ResultBayCommand = 5,
    };

    explicit Settings(const QString &path);
    Settings(const QString &directory, const QString &fileName);
    // The file of that kind in settingsDirectory(); a kind outside Kind has no file name.
    explicit Settings(int kind);
    ~Settings();
    Settings(const Settings &) = delete;
    Settings &operator=(const Settings &) = delete;

    // $PRAVIK_USER_SETTINGS_DIR when set, else <XDG config directory>/morvantic/Pravik;
    // created when missing.
    static QString userSettingsDirectory();
    // The same folder, not created.
    static QString userSettingsLocation();
    static QString settingsDirectory();
    // Empty for a kind outside Kind.
    static QString fileName(int kind);
    static QString filePath(int kind);

    QString path() const { return m_path; }
    bool isDirty() const { return m_dirty; }

    // Replaces the file as a whole, so a failure leaves the previous file intact.
    // Does not clear the dirty flag. A file that another user could change or replace is
    // neither read nor written (SettingsTrust).
    bool flush();

    // When on, string reads replace "$(NAME)" by the environment variable NAME when it is
    // set and not empty, and "$$" by "$". Off after construction.
    void setExpandEnvironment(bool expand) { m_expand = expand; }
    bool expandsEnvironment() const { return m_expand; }

    QStringList groupNames() const { return m_groups.keys(); }
    // The normalised keys of the group, ascending.
    QStringList keys(const QString &group) const;

    // An integer value is true when not zero; otherwise "true"/"false" in any case.
    bool readBool(const QString &group, const QString &key, bool defaultValue) const;
    int readInt(const QString &group, const QString &key, int defaultValue) const;
    double readDouble(const QString &group, const QString &key, double defaultValue) const;
    QString readString(const QString &group, const QString &key,
                       const QString &defaultValue = QString()) const;
    QStringList readStringList(const QString &group, const QString &key,
                               const QStringList &defaultValue = QStringList()) const;
    // The value as text whether it was written as a string or as a plain number or flag
    // (which readString() refuses): for values that writers store either way.
    QString readText(const QString &group, const QString &key, const QString &defaultValue = QString()) const;
    // The stored text unchanged; false when the group or the key is missing.
    bool readRawText(const QString &group, const QString &key, QString *text) const;

    void writeInt(const QString &group, const QString &key, int value);
    // Six significant digits, fixed or exponent notation, whichever is shorter.
    void writeDouble(const QString &group, const QString &key, double value);
    void writeBool(const QString &group, const QString &key, bool value);
    void writeString(const QString &group, const QString &key, const QString &value);
    void writeStringList(const QString &group, const QString &key, const QStringList &value);

    void removeEntry(const QString &group, const QString &key);

    // The next path component of the keys below prefix ("a" lists "a/b" and "a/c/d"):
    // with wantGroups those that have further components ("c"), else the leaves ("b").
    QStringList children(const QString &group, const QString &prefix, bool wantGroups) const;

    // Replaces a quoted value by its one string.
    bool unquoteString(QString &text) const;
    // Reads a sequence of quoted strings; out is left alone on failure.
    bool unquoteStringList(const QString &text, QStringList &out) const;

    static QString normalizeKey(const QString &key);
    static QString quoteString(const QString &text);

private:
    void parse();
    const QString *findValue(const QString &group, const QString &key) const;
    void setValue(const QString &group, const QString &key, const QString &text);
    bool expandReferences(QString &text) const;

    QMap<QString, QMap<QString, QString>> m_groups;
    QString m_path;
    bool m_dirty = false;
    bool m_expand = false;
};

} // namespace Pravik
