/*
 * Reads a GenApi register description from memory with libxml2 into a flat Document of Node
 * records, and checks it. Parse requires a RegisterDescription root in the GenApi 1.1 namespace,
 * copies the root's attributes, and lifts Group members to top level, keeping the group's Comment.
 * Each element's child elements become name and text pairs; only EnumEntry and StructEntry
 * children also become Nodes of their own, with their owner's name as parent. CheckSchema
 * validates against the schema, which is parsed once per process, and only when that passes does
 * it parse the text and check every pointer element's target. Problems come back as strings, and
 * an empty list means none were found.
 */
#include "support/GenApiXml.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlschemas.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <set>
#include <stdexcept>

namespace genapi_xml {
namespace {

// The root element must be in this namespace, compared as exact text, or Parse throws.
const char kNamespace[] = "http://www.genicam.org/GenApi/Version_1_1";

// Turns a null libxml2 string into an empty string, so a missing attribute or content reads as "".
std::string Text(const xmlChar* text) {
    return text != nullptr ? reinterpret_cast<const char*>(text) : "";
}

std::string Attribute(xmlNode* node, const char* name) {
    xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
    std::string result = Text(value);
    xmlFree(value);
    return result;
}

// Returns the element's whole text content, including any text inside its descendants.
std::string Content(xmlNode* node) {
    xmlChar* value = xmlNodeGetContent(node);
    std::string result = Text(value);
    xmlFree(value);
    return result;
}

std::string Name(xmlNode* node) {
    return Text(node->name);
}

// Appends element as a Node, then its child elements as name and text pairs. EnumEntry and
// StructEntry children are recorded by their Name attribute and are also read as Nodes, with this
// node's name as parent.
void ReadNode(xmlNode* element, const std::string& group, const std::string& parent, std::vector<Node>& nodes) {
    Node node;
    node.type = Name(element);
    node.name = Attribute(element, "Name");
    node.nameSpace = Attribute(element, "NameSpace");
    node.group = group;
    node.parent = parent;
    // The recursive calls push_back into nodes and may reallocate it. Children are therefore added
    // through the saved index, not through a reference.
    const size_t index = nodes.size();
    nodes.push_back(node);
    for (xmlNode* child = element->children; child != nullptr; child = child->next) {
        if (child->type != XML_ELEMENT_NODE) {
            continue;
        }
        if (Name(child) == "EnumEntry" || Name(child) == "StructEntry") {
            nodes[index].children.emplace_back(Name(child), Attribute(child, "Name"));
            ReadNode(child, group, node.name, nodes);
        } else {
            nodes[index].children.emplace_back(Name(child), Content(child));
        }
    }
}

// The schema's keys: which kinds of node each pointer element may name. Kinds
// grouped by the value interface they offer.
using Kinds = std::set<std::string>;

// These sets give the kinds of node a pointer may name, grouped by the value each kind offers.
// StructEntry counts as an integer here.
const Kinds kIntegerKinds = {"Integer", "IntReg", "MaskedIntReg", "IntConverter", "IntSwissKnife", "StructEntry"};
const Kinds kNumberKinds = {"Integer",     "IntReg", "MaskedIntReg", "IntConverter", "IntSwissKnife",
                            "StructEntry", "Float",  "FloatReg",     "Converter",    "SwissKnife"};
const Kinds kIntegerOrBooleanKinds = {"Integer",       "IntReg",      "MaskedIntReg", "IntConverter",
                                      "IntSwissKnife", "StructEntry", "Boolean"};
const Kinds kVariableKinds = {"Integer", "IntReg",   "MaskedIntReg", "IntConverter", "IntSwissKnife", "StructEntry",
                              "Float",   "FloatReg", "Converter",    "SwissKnife",   "Boolean",       "Enumeration"};
const Kinds kStringKinds = {"String", "StringReg"};
const Kinds kEnumerationKinds = {"Enumeration"};
const Kinds kPortKinds = {"Port"};
const Kinds kNoKind = {"-"};  // for elements without a rule: nothing may be named
// An empty set puts no limit on the target's kind; the target only has to exist.
const Kinds kAnyKind = {};    // every node (enumeration entries have no key)

// The first rule whose owner and element match applies.
struct ReferenceRule {
    std::string owner;    // node kind, or "" for every kind
    std::string element;  // pointer element, or "" for every other one
    const Kinds* kinds;
};

// The order matters, because AllowedKinds stops at the first match. Generic pointer elements come
// first, then owner-wide catch-alls such as Integer and Float, then pValue for the other owners.
const ReferenceRule kReferenceRules[] = {
    {"", "pFeature", &kAnyKind},
    {"", "pInvalidator", &kAnyKind},
    {"", "pSelected", &kAnyKind},
    {"", "pAlias", &kAnyKind},
    {"", "pCastAlias", &kAnyKind},
    {"", "pIsImplemented", &kIntegerOrBooleanKinds},
    {"", "pIsAvailable", &kIntegerOrBooleanKinds},
    {"", "pIsLocked", &kIntegerOrBooleanKinds},
    {"", "pBlockPolling", &kIntegerOrBooleanKinds},
    {"", "pError", &kEnumerationKinds},
    {"", "pPort", &kPortKinds},
    {"", "pAddress", &kIntegerKinds},
    {"", "pLength", &kIntegerKinds},
    {"", "pIndex", &kIntegerKinds},
    {"", "pCommandValue", &kIntegerKinds},
    {"", "pChunkID", &kIntegerKinds},
    {"", "pVariable", &kVariableKinds},
    {"Integer", "", &kIntegerKinds},  // pValue, pValueCopy, pMin, pMax, pInc, pValueIndexed, pValueDefault
    {"Float", "", &kNumberKinds},
    {"Boolean", "pValue", &kIntegerOrBooleanKinds},
    {"Command", "pValue", &kIntegerKinds},
    {"Enumeration", "pValue", &kIntegerKinds},
    {"String", "pValue", &kStringKinds},
    {"Converter", "pValue", &kNumberKinds},
    {"IntConverter", "pValue", &kNumberKinds},
};

// The kinds of node that `element` of an `owner` node may name (empty: any);
// null when the element is not a pointer to a node.
const Kinds* AllowedKinds(const std::string& owner, const std::string& element) {
    // Only names of the form 'p' followed by an uppercase letter count as pointers. "Address"
    // returns null and is not checked, while "pPort" goes on to the rules.
    if (element.size() < 2 || element[0] != 'p' || !std::isupper(static_cast<unsigned char>(element[1]))) {
        return nullptr;
    }
    // For example, a pMin of an Integer matches no generic rule and falls to {"Integer", ""},
    // giving the integer kinds. A pMin of a Boolean matches nothing and gets kNoKind.
    for (const ReferenceRule& rule : kReferenceRules) {
        const bool ownerMatches = rule.owner.empty() || rule.owner == owner;
        if (ownerMatches && (rule.element.empty() || rule.element == element)) {
            return rule.kinds;
        }
    }
    // kNoKind holds only "-", which no node type equals, so any target named here is reported.
    return &kNoKind;
}

// First indexes node names, reporting duplicates: EnumEntry names only within their enumeration,
// all other names across the whole document. Then every pointer child must name an indexed node,
// of an allowed kind where the rule gives kinds.
std::vector<std::string> CheckReferences(const Document& document) {
    std::vector<std::string> problems;
    std::map<std::string, const Node*> byName;
    std::set<std::pair<std::string, std::string>> entries;
    for (const Node& node : document.nodes) {
        if (node.type == "EnumEntry") {
            if (!entries.emplace(node.parent, node.name).second) {
                problems.push_back(node.parent + ": duplicate entry " + node.name);
            }
        } else if (!byName.emplace(node.name, &node).second) {
            problems.push_back("duplicate node name " + node.name);
        }
    }
    for (const Node& node : document.nodes) {
        for (const auto& child : node.children) {
            const Kinds* kinds = AllowedKinds(node.type, child.first);
            if (kinds == nullptr) {
                continue;
            }
            const auto target = byName.find(child.second);
            if (target == byName.end()) {
                problems.push_back(node.name + ": " + child.first + " names unknown node " + child.second);
            } else if (!kinds->empty() && kinds->count(target->second->type) == 0) {
                problems.push_back(node.name + ": " + child.first + " names " + target->second->type + " " +
                                   child.second);
            }
        }
    }
    return problems;
}

// Collects each schema error as "line N: message", with trailing newlines removed from the
// message.
void CollectSchemaError(void* problems, xmlErrorPtr error) {
    std::string text = Text(reinterpret_cast<const xmlChar*>(error->message));
    while (!text.empty() && text.back() == '\n') {
        text.pop_back();
    }
    static_cast<std::vector<std::string>*>(problems)->push_back("line " + std::to_string(error->line) + ": " + text);
}

// The schema subset, parsed once.
xmlSchema* Schema() {
    // A function-local static, so the schema is read on the first call only. If reading fails, the
    // runtime_error reaches that caller, and a later call tries again.
    static const std::unique_ptr<xmlSchema, void (*)(xmlSchema*)> schema = [] {
        std::unique_ptr<xmlSchemaParserCtxt, void (*)(xmlSchemaParserCtxt*)> parser(
            xmlSchemaNewParserCtxt(XOLM_GENAPI_SCHEMA), xmlSchemaFreeParserCtxt);
        std::unique_ptr<xmlSchema, void (*)(xmlSchema*)> parsed(xmlSchemaParse(parser.get()), xmlSchemaFree);
        if (!parsed) {
            throw std::runtime_error(std::string("cannot read the schema ") + XOLM_GENAPI_SCHEMA);
        }
        return parsed;
    }();
    return schema.get();
}

// Errors go only to the returned list, because the parse flags silence libxml2's own output.
std::vector<std::string> Validate(const char* text, size_t size) {
    std::vector<std::string> problems;
    std::unique_ptr<xmlDoc, void (*)(xmlDoc*)> doc(
        xmlReadMemory(text, static_cast<int>(size), "description.xml", nullptr,
                      XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING),
        xmlFreeDoc);
    if (!doc) {
        return {"not well-formed XML"};
    }
    std::unique_ptr<xmlSchemaValidCtxt, void (*)(xmlSchemaValidCtxt*)> validator(xmlSchemaNewValidCtxt(Schema()),
                                                                                 xmlSchemaFreeValidCtxt);
    xmlSchemaSetValidStructuredErrors(validator.get(), CollectSchemaError, &problems);
    // A failed validation that reported no message still gets one generic problem, so failure
    // never comes back as an empty list.
    if (xmlSchemaValidateDoc(validator.get(), doc.get()) != 0 && problems.empty()) {
        problems.push_back("not valid against the schema");
    }
    return problems;
}

}  // namespace

// Returns the first child with this element name, or "" when there is none. Use Has to tell a
// missing child from one with empty text.
std::string Node::Child(const std::string& element) const {
    for (const auto& child : children) {
        if (child.first == element) {
            return child.second;
        }
    }
    return std::string();
}

std::vector<std::string> Node::Children(const std::string& element) const {
    std::vector<std::string> texts;
    for (const auto& child : children) {
        if (child.first == element) {
            texts.push_back(child.second);
        }
    }
    return texts;
}

bool Node::Has(const std::string& element) const {
    return std::any_of(children.begin(), children.end(), [&](const auto& c) { return c.first == element; });
}

// Skips EnumEntry nodes, whose names are unique only within their enumeration; Entry finds those
// by enumeration and name.
const Node* Document::Find(const std::string& name) const {
    for (const Node& node : nodes) {
        if (node.name == name && node.type != "EnumEntry") {
            return &node;
        }
    }
    return nullptr;
}

const Node* Document::Entry(const std::string& enumeration, const std::string& name) const {
    for (const Node& node : nodes) {
        if (node.type == "EnumEntry" && node.parent == enumeration && node.name == name) {
            return &node;
        }
    }
    return nullptr;
}

std::vector<const Node*> Document::OfType(const std::string& type) const {
    std::vector<const Node*> found;
    for (const Node& node : nodes) {
        if (node.type == type) {
            found.push_back(&node);
        }
    }
    return found;
}

Document Parse(const char* text, size_t size) {
    std::unique_ptr<xmlDoc, void (*)(xmlDoc*)> doc(
        xmlReadMemory(text, static_cast<int>(size), "description.xml", nullptr, XML_PARSE_NONET | XML_PARSE_NOBLANKS),
        xmlFreeDoc);
    if (!doc) {
        throw std::runtime_error("not well-formed XML");
    }
    xmlNode* root = xmlDocGetRootElement(doc.get());
    if (root == nullptr || Name(root) != "RegisterDescription" || root->ns == nullptr ||
        Text(root->ns->href) != kNamespace) {
        throw std::runtime_error("root is not a GenApi 1.1 RegisterDescription");
    }
    Document document;
    // Each root attribute is read back by name through Attribute, so the map holds its text value.
    for (xmlAttr* attribute = root->properties; attribute != nullptr; attribute = attribute->next) {
        document.rootAttributes[Text(attribute->name)] = Attribute(root, Text(attribute->name).c_str());
    }
    for (xmlNode* child = root->children; child != nullptr; child = child->next) {
        if (child->type != XML_ELEMENT_NODE) {
            continue;
        }
        // Group members are lifted to top level, with the group's Comment kept as their group.
        if (Name(child) == "Group") {
            const std::string comment = Attribute(child, "Comment");
            for (xmlNode* member = child->children; member != nullptr; member = member->next) {
                if (member->type == XML_ELEMENT_NODE) {
                    ReadNode(member, comment, "", document.nodes);
                }
            }
        } else {
            ReadNode(child, "", "", document.nodes);
        }
    }
    return document;
}

// Base 0 lets the prefix choose the base: "0xA00" gives 2560, "16" gives 16, and a leading 0 means
// octal. Trailing text such as "12 " throws invalid_argument, and so does an empty string, through
// stoull.
uint64_t ParseNumber(const std::string& text) {
    size_t used = 0;
    const uint64_t value = std::stoull(text, &used, 0);
    if (used != text.size()) {
        throw std::invalid_argument("not a number: " + text);
    }
    return value;
}

std::vector<std::string> CheckSchema(const char* text, size_t size) {
    std::vector<std::string> problems = Validate(text, size);
    // References are checked only after validation passes, so a problem list describes either the
    // schema or the references, never both.
    if (problems.empty()) {
        problems = CheckReferences(Parse(text, size));
    }
    return problems;
}

std::vector<std::string> CheckSchema(const std::string& text) {
    return CheckSchema(text.data(), text.size());
}

}  // namespace genapi_xml
