// Checks an OpenRPC document (a file) against the OpenRPC meta-schema; exit 1 when invalid.
'use strict';
const fs = require('fs');
const Ajv = require('ajv');
const metaSchemaModule = require('@open-rpc/meta-schema');
const jsonSchemaModule = require('@json-schema-tools/meta-schema');
// Both schemas name their dialect by their own URL; their content is draft-07, which Ajv
// speaks. The OpenRPC one refers to the JSON Schema one by that URL.
const strip = (m) => { const s = { ...(m.default || m) }; delete s.$schema; return s; };
const metaSchema = strip(metaSchemaModule);
const jsonSchema = strip(jsonSchemaModule);

const doc = JSON.parse(fs.readFileSync(process.argv[2], 'utf8'));
const ajv = new Ajv({ strict: false, allErrors: true, validateFormats: false });
// Referred to with and without the closing slash.
delete jsonSchema.$id;
ajv.addSchema(jsonSchema, 'https://meta.json-schema.tools/');
ajv.addSchema(jsonSchema, 'https://meta.json-schema.tools');
const validate = ajv.compile(metaSchema);
if (!validate(doc)) {
  console.error(JSON.stringify(validate.errors, null, 2));
  process.exit(1);
}
if (!/^1\.3\.\d+$/.test(doc.openrpc)) {
  console.error(`openrpc is ${doc.openrpc}, not 1.3.x`);
  process.exit(1);
}
console.log(`valid OpenRPC ${doc.openrpc}: ${doc.methods.length} methods`);
