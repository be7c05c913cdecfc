#include "support/GenApiXml.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <memory>
#include <set>
#include <stdexcept>

namespace genapi_xml {
namespace {

const char kNamespace[] = "http://www.genicam.org/GenApi/Version_1_1";

std::string Text(const xmlChar* text) {
    return text != nullptr ? reinterpret_cast<const char*>(text) : "";
}

std::string Attribute(xmlNode* node, const char* name) {
    xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
    std::string result = Text(value);
    xmlFree(value);
    return result;
}

std::string Content(xmlNode* node) {
    xmlChar* value = xmlNodeGetContent(node);
    std::string result = Text(value);
    xmlFree(value);
    return result;
}

std::string Name(xmlNode* node) {
    return Text(node->name);
}

void ReadNode(xmlNode* element, const std::string& group, const std::string& parent, std::vector<Node>& nodes) {
    Node node;
    node.type = Name(element);
    node.name = Attribute(element, "Name");
    node.nameSpace = Attribute(element, "NameSpace");
    node.group = group;
    node.parent = parent;
    const size_t index = nodes.size();
    nodes.push_back(node);
    for (xmlNode* child = element->children; child != nullptr; child = child->next) {
        if (child->type != XML_ELEMENT_NODE) {
            continue;
        }
        if (Name(child) == "EnumEntry") {
            nodes[index].children.emplace_back("EnumEntry", Attribute(child, "Name"));
            ReadNode(child, group, node.name, nodes);
        } else {
            nodes[index].children.emplace_back(Name(child), Content(child));
        }
    }
}

// Element order of each node type in the GenApi 1.1 schema. Each rank lists the
// elements that may stand at that place (a choice); ranks must not go backwards.
using Ranks = std::vector<std::set<std::string>>;

Ranks Common() {
    return {{"Extension"},         {"ToolTip"}, {"Description"},    {"DisplayName"},  {"Visibility"}, {"DocuURL"},
            {"IsDeprecated"},      {"EventID"}, {"pIsImplemented"}, {"pIsAvailable"}, {"pIsLocked"},  {"pBlockPolling"},
            {"ImposedAccessMode"}, {"pError"},  {"pAlias"},         {"pCastAlias"}};
}

Ranks With(Ranks ranks, const Ranks& more) {
    ranks.insert(ranks.end(), more.begin(), more.end());
    return ranks;
}

const std::map<std::string, Ranks>& Orders() {
    static const std::map<std::string, Ranks> orders = [] {
        const Ranks registerBase = {
            {"pInvalidator"},      {"Streamable"},  {"Address", "IntSwissKnife", "pAddress", "pIndex"},
            {"Length", "pLength"}, {"AccessMode"},  {"pPort"},
            {"Cachable"},          {"PollingTime"}, {"pSelected"}};
        // Value, limits and display of Integer and Float.
        const Ranks numberBase = {{"pInvalidator"}, {"Streamable"},    {"Value", "pValueCopy", "pValue"},
                                  {"Min", "pMin"},  {"Max", "pMax"},   {"Inc", "pInc"},
                                  {"Unit"},         {"Representation"}};
        std::map<std::string, Ranks> o;
        o["Category"] = With(Common(), {{"pFeature"}});
        o["Integer"] = With(With(Common(), numberBase), {{"pSelected"}});
        o["String"] = With(Common(), {{"pInvalidator"}, {"Streamable"}, {"Value", "pValue"}, {"pSelected"}});
        o["Enumeration"] = With(
            Common(),
            {{"pInvalidator"}, {"Streamable"}, {"EnumEntry"}, {"Value", "pValue"}, {"pSelected"}, {"PollingTime"}});
        o["EnumEntry"] = With(Common(), {{"Value"}, {"NumericValue"}, {"Symbolic"}, {"IsSelfClearing"}});
        o["Boolean"] =
            With(Common(),
                 {{"pInvalidator"}, {"Streamable"}, {"Value", "pValue"}, {"OnValue"}, {"OffValue"}, {"pSelected"}});
        o["Command"] =
            With(Common(), {{"pInvalidator"}, {"Value", "pValue"}, {"CommandValue", "pCommandValue"}, {"PollingTime"}});
        o["IntSwissKnife"] = With(
            Common(),
            {{"pInvalidator"}, {"pVariable"}, {"Constant"}, {"Expression"}, {"Formula"}, {"Unit"}, {"Representation"}});
        o["Float"] = With(With(Common(), numberBase), {{"DisplayNotation"}, {"DisplayPrecision"}, {"pSelected"}});
        o["Converter"] = With(Common(), {{"pInvalidator"},
                                         {"pVariable"},
                                         {"Constant"},
                                         {"Expression"},
                                         {"FormulaTo"},
                                         {"FormulaFrom"},
                                         {"pValue"},
                                         {"Unit"},
                                         {"Representation"},
                                         {"DisplayNotation"},
                                         {"DisplayPrecision"},
                                         {"Slope"},
                                         {"IsLinear"}});
        o["Port"] = With(Common(), {{"ChunkID", "pChunkID"}, {"SwapEndianess"}, {"CacheChunkData"}});
        o["StringReg"] = With(Common(), registerBase);
        o["Register"] = With(Common(), registerBase);
        o["IntReg"] = With(With(Common(), registerBase), {{"Sign"}, {"Endianess"}});
        return o;
    }();
    return orders;
}

// Child elements whose text names another node.
const std::set<std::string>& References() {
    static const std::set<std::string> references = {
        "pFeature",      "pValue",   "pMin",      "pMax",           "pInc",         "pSelected",
        "pInvalidator",  "pPort",    "pVariable", "pIsImplemented", "pIsAvailable", "pIsLocked",
        "pCommandValue", "pAddress", "pLength",   "pValueCopy",     "pIndex"};
    return references;
}

}  // namespace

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

const Node* Document::Find(const std::string& name) const {
    for (const Node& node : nodes) {
        if (node.name == name) {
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
    for (xmlAttr* attribute = root->properties; attribute != nullptr; attribute = attribute->next) {
        document.rootAttributes[Text(attribute->name)] = Attribute(root, Text(attribute->name).c_str());
    }
    for (xmlNode* child = root->children; child != nullptr; child = child->next) {
        if (child->type != XML_ELEMENT_NODE) {
            continue;
        }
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

uint64_t ParseNumber(const std::string& text) {
    size_t used = 0;
    const uint64_t value = std::stoull(text, &used, 0);
    if (used != text.size()) {
        throw std::invalid_argument("not a number: " + text);
    }
    return value;
}

std::vector<std::string> CheckSchema(const Document& document) {
    std::vector<std::string> problems;
    std::set<std::string> names;
    for (const Node& node : document.nodes) {
        if (node.name.empty()) {
            problems.push_back(node.type + " without Name");
        } else if (!names.insert(node.name).second) {
            problems.push_back("duplicate node name " + node.name);
        }
        const auto order = Orders().find(node.type);
        if (order == Orders().end()) {
            problems.push_back(node.name + ": node type " + node.type + " not checked");
            continue;
        }
        size_t rank = 0;
        for (const auto& child : node.children) {
            size_t found = order->second.size();
            for (size_t r = rank; r < order->second.size(); ++r) {
                if (order->second[r].count(child.first) != 0) {
                    found = r;
                    break;
                }
            }
            if (found == order->second.size()) {
                problems.push_back(node.name + ": element " + child.first + " out of schema order");
            } else {
                rank = found;
            }
        }
    }
    for (const Node& node : document.nodes) {
        for (const auto& child : node.children) {
            if (References().count(child.first) != 0 && document.Find(child.second) == nullptr) {
                problems.push_back(node.name + ": " + child.first + " names unknown node " + child.second);
            }
        }
        if (node.type == "IntReg" || node.type == "StringReg" || node.type == "Register") {
            const Node* port = document.Find(node.Child("pPort"));
            if (port == nullptr || port->type != "Port") {
                problems.push_back(node.name + ": pPort is not a Port");
            }
        }
        if (node.type == "IntReg" && (!node.Has("Sign") || !node.Has("Endianess"))) {
            problems.push_back(node.name + ": IntReg without Sign or Endianess");
        }
    }
    return problems;
}

}  // namespace genapi_xml
