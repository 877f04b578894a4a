#pragma once
// The per-class property table of the records: what the record layer knows of
// a record class at run time. Each record class describes itself once: its
// name (which names its table), its base class, a factory for empty records,
// and its properties (accessor name, kind, typed get and set through Value).
//
// A property's get reads the stored field as it is (it never loads the row);
// its set goes through the record's own setter rules, so a row load, a custom
// SELECT's alias column and the writer all see what the record's code sees.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/Value.hpp"
#include "store/DBColumn.hpp"

class DBModelObject;

class RecordProperty {
public:
    enum class Kind { Integer, Unsigned, Bool, Double, String, Date };

    using Getter = std::function<platform::Value(const DBModelObject&)>;
    using Setter = std::function<void(DBModelObject&, const platform::Value&)>;
    using Loader = std::function<void(DBModelObject&, const DBCell&)>;
    using Viewer = std::function<DBCell(const DBModelObject&)>;

    // Without a loader, a row's cell reaches the setter as a Value; without a
    // viewer, the stored value is read through the getter only.
    RecordProperty(std::string name, Kind kind, Getter get, Setter set, Loader load = nullptr, Viewer view = nullptr)
        : name_(std::move(name)), kind_(kind), get_(std::move(get)), set_(std::move(set)), load_(std::move(load)),
          view_(std::move(view)) {}

    const std::string& name() const { return name_; }
    Kind kind() const { return kind_; }
    bool isDate() const { return kind_ == Kind::Date; }

    // The stored value (null for an absent text or date).
    platform::Value get(const DBModelObject& record) const { return get_(record); }
    // The stored value as a cell that views the field (texts are not copied:
    // they stay valid while the field is unchanged), exactly what get answers
    // unboxed: a null value is a Null cell. Only where hasView().
    bool hasView() const { return static_cast<bool>(view_); }
    DBCell view(const DBModelObject& record) const { return view_(record); }
    // Converts the value to the property's kind and assigns it. A number given
    // to a date property is read as seconds since 1970.
    void set(DBModelObject& record, const platform::Value& value) const { set_(record, value); }
    // Assigns a cell of a result row exactly as set(record, cell.value()) would,
    // without boxing it where the field takes the cell as it is.
    void load(DBModelObject& record, const DBCell& cell) const {
        if (load_) {
            load_(record, cell);
        } else {
            set_(record, cell.value());
        }
    }

    // A stored column property kept in `field`: the setter stores a differing
    // value and marks `column` modified. T is one of the supported field types.
    template <class R, class T>
    static RecordProperty column(std::string name, T R::*field, std::string column);
    // A transient property (filled by a result alias, never written): the
    // setter stores the value without marking anything.
    template <class R, class T>
    static RecordProperty transient(std::string name, T R::*field);
    // A property with its own setter (a member function); get reads `field`.
    template <class R, class T, class A>
    static RecordProperty custom(std::string name, T R::*field, void (R::*setter)(A));

    // Conversions between fields and values (public for record classes).
    template <class T>
    static platform::Value toValue(const T& field);
    template <class T>
    static T fromValue(const platform::Value& value);
    // fromValue(cell.value()), converting the cell directly where that gives the same.
    template <class T>
    static T fromCell(const DBCell& cell);
    template <class T>
    static constexpr Kind kindOf();

private:
    // The viewer of a field: toValue(field) as a cell (null for a date field, which no cell holds).
    template <class R, class T>
    static Viewer viewerOf(T R::*field) {
        if constexpr (std::is_same_v<T, std::optional<platform::Date>>) {
            return nullptr;
        } else {
            return [field](const DBModelObject& record) { return toCell(static_cast<const R&>(record).*field); };
        }
    }
    template <class T>
    static DBCell toCell(const T& field);

    // The setter and the loader of a property whose assignment `assign(record, T)` is given.
    template <class T, class Assign>
    static Setter setterOf(Assign assign) {
        return [assign](DBModelObject& record, const platform::Value& value) { assign(record, fromValue<T>(value)); };
    }
    template <class T, class Assign>
    static Loader loaderOf(Assign assign) {
        return [assign](DBModelObject& record, const DBCell& cell) { assign(record, fromCell<T>(cell)); };
    }

    std::string name_;
    Kind kind_;
    Getter get_;
    Setter set_;
    Loader load_;
    Viewer view_;
};

class RecordClass {
public:
    using Factory = std::function<std::shared_ptr<DBModelObject>()>;

    // `base` is the record class this one derives from (null for the root).
    RecordClass(std::string name, const RecordClass* base, Factory factory,
                std::vector<RecordProperty> properties);

    const std::string& name() const { return name_; }
    const RecordClass* base() const { return base_; }
    // A new empty record of this class (null for an abstract class).
    std::shared_ptr<DBModelObject> create() const { return factory_ ? factory_() : nullptr; }

    // The property of that accessor name, looked up in this class, then its bases.
    const RecordProperty* property(const std::string& name) const;
    bool isKindOf(const RecordClass& other) const;

    // The record class registered under a name (the name a table's rows are
    // stored under), or null.
    static const RecordClass* named(const std::string& name);

private:
    std::string name_;
    const RecordClass* base_;
    Factory factory_;
    std::map<std::string, RecordProperty> properties_;
};

// ---------------------------------------------------------------------------

template <class T>
constexpr RecordProperty::Kind RecordProperty::kindOf() {
    if constexpr (std::is_same_v<T, bool>) {
        return Kind::Bool;
    } else if constexpr (std::is_integral_v<T> && std::is_unsigned_v<T>) {
        return Kind::Unsigned;
    } else if constexpr (std::is_integral_v<T>) {
        return Kind::Integer;
    } else if constexpr (std::is_floating_point_v<T>) {
        return Kind::Double;
    } else if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, std::optional<std::string>>) {
        return Kind::String;
    } else {
        static_assert(std::is_same_v<T, std::optional<platform::Date>>, "unsupported record field type");
        return Kind::Date;
    }
}

template <class T>
platform::Value RecordProperty::toValue(const T& field) {
    if constexpr (std::is_same_v<T, std::optional<std::string>> || std::is_same_v<T, std::optional<platform::Date>>) {
        return field ? platform::Value(*field) : platform::Value();
    } else if constexpr (std::is_same_v<T, bool> || std::is_floating_point_v<T> || std::is_same_v<T, std::string>) {
        return platform::Value(field);
    } else {
        return platform::Value(static_cast<std::int64_t>(field));
    }
}

template <class T>
DBCell RecordProperty::toCell(const T& field) {
    using Type = DBCell::Type;
    if constexpr (std::is_same_v<T, std::optional<std::string>>) {
        return field ? DBCell::text(*field) : DBCell{};
    } else if constexpr (std::is_same_v<T, std::string>) {
        return DBCell::text(field);
    } else if constexpr (std::is_same_v<T, bool>) {
        return DBCell{Type::Bool, field ? 1 : 0, 0, {}};
    } else if constexpr (std::is_floating_point_v<T>) {
        return DBCell{Type::Real, 0, static_cast<double>(field), {}};
    } else {
        return DBCell{Type::Integer, static_cast<std::int64_t>(field), 0, {}};
    }
}

template <class T>
T RecordProperty::fromValue(const platform::Value& value) {
    if constexpr (std::is_same_v<T, bool>) {
        return value.boolValue();
    } else if constexpr (std::is_integral_v<T>) {
        // Wraps like the platform's numbers: a 32-bit unsigned field read back
        // from a signed column value keeps its bits.
        return static_cast<T>(value.integerValue());
    } else if constexpr (std::is_floating_point_v<T>) {
        return static_cast<T>(value.doubleValue());
    } else if constexpr (std::is_same_v<T, std::string>) {
        return value.isString() ? value.string() : value.stringValue();
    } else if constexpr (std::is_same_v<T, std::optional<std::string>>) {
        if (value.isNull()) return std::nullopt;
        return value.isString() ? value.string() : value.stringValue();
    } else {
        if (value.isDate()) return value.date();
        if (value.isNumber()) return platform::Date{static_cast<double>(value.integerValue())};
        if (value.isString() && !value.string().empty()) return platform::Date{value.doubleValue()};
        return std::nullopt;
    }
}

template <class T>
T RecordProperty::fromCell(const DBCell& cell) {
    using Type = DBCell::Type;
    if constexpr (std::is_same_v<T, bool>) {
        if (cell.type == Type::Integer || cell.type == Type::Bool) return cell.integer != 0;
        if (cell.type == Type::Real) return cell.real != 0.0;
    } else if constexpr (std::is_integral_v<T>) {
        if (cell.type == Type::Integer || cell.type == Type::Bool) return static_cast<T>(cell.integer);
    } else if constexpr (std::is_floating_point_v<T>) {
        if (cell.type == Type::Real) return static_cast<T>(cell.real);
        if (cell.type == Type::Integer) return static_cast<T>(static_cast<double>(cell.integer));
    } else if constexpr (std::is_same_v<T, std::string>) {
        if (cell.type == Type::Text) return std::string(cell.bytes);
    } else if constexpr (std::is_same_v<T, std::optional<std::string>>) {
        if (cell.type == Type::Text) return std::string(cell.bytes);
        if (cell.type == Type::Null) return std::nullopt;
    } else {
        if (cell.type == Type::Integer) return platform::Date{static_cast<double>(cell.integer)};
    }
    return fromValue<T>(cell.value());
}

template <class R, class T, class A>
RecordProperty RecordProperty::custom(std::string name, T R::*field, void (R::*setter)(A)) {
    using Arg = std::remove_cv_t<std::remove_reference_t<A>>;
    auto assign = [setter](DBModelObject& record, Arg value) { (static_cast<R&>(record).*setter)(std::move(value)); };
    return RecordProperty(
        std::move(name), kindOf<T>(),
        [field](const DBModelObject& record) { return toValue(static_cast<const R&>(record).*field); },
        setterOf<Arg>(assign), loaderOf<Arg>(assign), viewerOf(field));
}

template <class R, class T>
RecordProperty RecordProperty::transient(std::string name, T R::*field) {
    auto assign = [field](DBModelObject& record, T value) { static_cast<R&>(record).*field = std::move(value); };
    Loader loader;
    if constexpr (std::is_same_v<T, std::optional<std::string>>) {
        // A text is copied into the field's own buffer: a list's section
        // texts are loaded on every row, mostly of the length they had.
        loader = [field](DBModelObject& record, const DBCell& cell) {
            T& target = static_cast<R&>(record).*field;
            if (cell.type != DBCell::Type::Text) {
                target = fromCell<T>(cell);
            } else if (target) {
                target->assign(cell.bytes);
            } else {
                target.emplace(cell.bytes);
            }
        };
    } else {
        loader = loaderOf<T>(assign);
    }
    return RecordProperty(
        std::move(name), kindOf<T>(),
        [field](const DBModelObject& record) { return toValue(static_cast<const R&>(record).*field); },
        setterOf<T>(assign), std::move(loader), viewerOf(field));
}
