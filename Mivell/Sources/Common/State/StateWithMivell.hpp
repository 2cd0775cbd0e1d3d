#pragma once

#include "Mivell/Sources/Common/State/MivellState.hpp"
#include "Mivell/Sources/Common/Utilities/Logger.hpp"

#include <memory>

namespace Mivell {

// The base of an app's root state that carries the framework slice: `mivell`
// holds it, and the untyped accessors reach it for framework code. Self is the
// app's state type (its copies are made as Self), SS its remote-settings type
// and Container its typed resource container.
template <class Self, class SS, class Container>
class StateWithMivell : public AnyStateWithMivell {
public:
    using MivellStateType = MivellState<SS, Container>;

    MivellStateType mivell;

    const AnyMivellState& anyMivell() const override { return mivell; }
    void setAnyMivell(const AnyMivellState& newValue) override {
        const auto* typed = dynamic_cast<const MivellStateType*>(&newValue);
        if (!typed)
            Logger::fatal("The newValue is not of type " + Foundation::typeName<MivellStateType>(),
                          Logger::MivellCategory::generic);
        mivell = *typed;
    }
    std::shared_ptr<AnyStateWithMivell> copyState() const override {
        return std::make_shared<Self>(static_cast<const Self&>(*this));
    }
    // The state's fields as it lists or codes them; a state that does neither
    // shows its framework slice alone.
    ReflectedValue reflected() const override {
        const Self& self = static_cast<const Self&>(*this);
        if constexpr (requires(ReflectedFields& fields) { self.reflectFields(fields); } || Foundation::Encodable<Self>) {
            return reflect(self);
        } else {
            return ReflectedValue::record([slice = mivell] {
                ReflectedFields fields;
                fields.add("mivell", slice);
                return fields.take();
            });
        }
    }
};

} // namespace Mivell
