/* The export for the regional portal on the demo school: the button on the
   school's bar (the bar of the school's top rule, made here when no other
   area gave it one) and the data the server prepares for the portal: the
   school's uid, required fields with a list field and an address, and two
   additional fields. */

EXECUTE PROCEDURE DEMO_BUTTON(2, 3210, 'Выгрузка на региональный портал', 1, NULL, 'PORTAL_EXPORT_OU_XML');

INSERT INTO FX_PORTAL_OU_DATA (SEQ, SCHOOL_ID, FIELD_NAME, FIELD_VAL, FIELD_BLOCK, FIELD_TYPE, FIELD_ITEM)
  VALUES (1, 4294967301, 'uid', '4294967301', 'reduired', 'string', NULL);
INSERT INTO FX_PORTAL_OU_DATA (SEQ, SCHOOL_ID, FIELD_NAME, FIELD_VAL, FIELD_BLOCK, FIELD_TYPE, FIELD_ITEM)
  VALUES (2, 4294967301, 'name', 'Муниципальное бюджетное общеобразовательное учреждение «Средняя общеобразовательная школа № 12»', 'reduired', 'string', NULL);
INSERT INTO FX_PORTAL_OU_DATA (SEQ, SCHOOL_ID, FIELD_NAME, FIELD_VAL, FIELD_BLOCK, FIELD_TYPE, FIELD_ITEM)
  VALUES (3, 4294967301, 'kind', 'Средняя общеобразовательная школа', 'reduired', 'list', 'Вид учреждения');
INSERT INTO FX_PORTAL_OU_DATA (SEQ, SCHOOL_ID, FIELD_NAME, FIELD_VAL, FIELD_BLOCK, FIELD_TYPE, FIELD_ITEM)
  VALUES (4, 4294967301, 'address', '620014', 'reduired', 'address', 'post_index');
INSERT INTO FX_PORTAL_OU_DATA (SEQ, SCHOOL_ID, FIELD_NAME, FIELD_VAL, FIELD_BLOCK, FIELD_TYPE, FIELD_ITEM)
  VALUES (5, 4294967301, 'address', 'Свердловская область', 'reduired', 'address', 'REGION');
INSERT INTO FX_PORTAL_OU_DATA (SEQ, SCHOOL_ID, FIELD_NAME, FIELD_VAL, FIELD_BLOCK, FIELD_TYPE, FIELD_ITEM)
  VALUES (6, 4294967301, 'address', 'Екатеринбург', 'reduired', 'address', 'town');
INSERT INTO FX_PORTAL_OU_DATA (SEQ, SCHOOL_ID, FIELD_NAME, FIELD_VAL, FIELD_BLOCK, FIELD_TYPE, FIELD_ITEM)
  VALUES (7, 4294967301, 'address', 'ул. Ленина, 12', 'reduired', 'address', 'street');
INSERT INTO FX_PORTAL_OU_DATA (SEQ, SCHOOL_ID, FIELD_NAME, FIELD_VAL, FIELD_BLOCK, FIELD_TYPE, FIELD_ITEM)
  VALUES (8, 4294967301, 'Электронная почта', 'school12@example.ru', 'additional', 'string', NULL);
INSERT INTO FX_PORTAL_OU_DATA (SEQ, SCHOOL_ID, FIELD_NAME, FIELD_VAL, FIELD_BLOCK, FIELD_TYPE, FIELD_ITEM)
  VALUES (9, 4294967301, 'Профили "обучения"', 'физико-математический', 'additional', 'string', NULL);
COMMIT;
