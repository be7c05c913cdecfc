// Test helper: reads a GenApi description with libxml2 into a flat list of nodes
// and checks it the way a strict, schema-validating GenApi implementation does:
// against the GenApi 1.1 schema (the element sequence of every node kind, the
// value types, the root attributes) and against the schema's keys (one name per
// node, and every pointer element naming a node of a kind it may name).
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace genapi_xml {

struct Node {
    std::string type;       // element name: IntReg, Integer, Category, ...
    std::string name;       // Name attribute
    std::string nameSpace;  // NameSpace attribute, empty when absent
    std::string group;      // Comment of the enclosing Group, empty when none
    // Child elements in document order: element name and text (for pVariable the
    // text is the referenced node). EnumEntry and StructEntry children are nodes
    // of their own.
    std::vector<std::pair<std::string, std::string>> children;
    std::string parent;  // for an EnumEntry or a StructEntry: its node's name

    // Text of the first child element of that name, empty when absent.
    std::string Child(const std::string& element) const;
    std::vector<std::string> Children(const std::string& element) const;
    bool Has(const std::string& element) const;
};

struct Document {
    std::map<std::string, std::string> rootAttributes;
    std::vector<Node> nodes;  // in document order, EnumEntry nodes included

    // The node of that name; enumeration entries are not found by name alone
    // (their names are scoped to their enumeration).
    const Node* Find(const std::string& name) const;
    // The entry of that name of the enumeration, null when absent.
    const Node* Entry(const std::string& enumeration, const std::string& name) const;
    std::vector<const Node*> OfType(const std::string& type) const;
};

// Throws std::runtime_error when the text is not well-formed XML or its root is
// not a GenApi 1.1 RegisterDescription.
Document Parse(const char* text, size_t size);

// Integer text of a GenApi value: decimal or 0x-prefixed hexadecimal.
uint64_t ParseNumber(const std::string& text);

// Problems of the document against the GenApi 1.1 schema and its keys, one text
// each; empty when none.
std::vector<std::string> CheckSchema(const char* text, size_t size);
std::vector<std::string> CheckSchema(const std::string& text);

}  // namespace genapi_xml
